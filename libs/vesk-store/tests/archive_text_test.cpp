// Recognised text of frames: interning, withheld credential lines, rollback of a failed call,
// bursts of frames filed in one call, and the chrome/content split.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "archive_fixture.h"
#include "vesk_store/archive/text_line.h"

namespace {

using vesk_store::archive::FrameLines;
using vesk_store::archive::NewTextLine;
using vesk_store::archive::TextBox;
using vesk_types::FrameId;

const std::string kAwsKey = std::string("AKIA") + "IOSFODNN7EXAMPLE";
const std::string kBase64Line = "MIIEvQIBADANBgkqhkiG9w0BAQEFAASCBKcwggSjAgEAAoIBAQC7VJTUt9Us8cKj";
// 2023-11-14 22:13:20 UTC.
constexpr std::int64_t kNow = 1'700'000'000'000;

std::vector<NewTextLine> lines_of(std::initializer_list<std::string> texts) {
  std::vector<NewTextLine> lines;
  double y = 0.0;
  for (const auto& t : texts) {
    lines.push_back(NewTextLine{.text = t, .x = 0.1, .y = y, .w = 0.5, .h = 0.05, .confidence = 0.9});
    y += 0.05;
  }
  return lines;
}

class ArchiveText : public vesk_store::testing::ArchiveTest {
 protected:
  void SetUp() override {
    ArchiveTest::SetUp();
    display_ = display();
    segment_ = segment(display_);
  }
  FrameId new_frame_id(std::int64_t at_ms = 100) { return frame(segment_, display_, at_ms); }
  std::int64_t secret_count(std::string_view day) {
    return scalar("SELECT coalesce(sum(count), 0) FROM capture_skip_counts WHERE reason = 'secret_detected' AND day_utc = '" +
                  std::string(day) + "'");
  }
  std::string ocr_state(FrameId f) {
    return db().one<std::string>("SELECT ocr_state FROM frames WHERE id = ?1", f.value).value().value();
  }
  // Everything filing writes, as text: blobs with their ids, every frame_text row, the frames'
  // states, the skip counts, and which blobs the full-text index finds for a few words.
  std::string filed_rows() {
    std::string out;
    auto add = [&out, this](std::string_view sql) {
      auto rows = text(sql);
      out.append(rows).append("\n");
    };
    add("SELECT group_concat(id || ':' || hex(hash) || ':' || text, '|') FROM (SELECT * FROM text_blob ORDER BY id)");
    add("SELECT group_concat(id || ':' || frame_id || ':' || line_index || ':' || text_id || ':' || x || ':' || y || ':' || "
        "w || ':' || h || ':' || coalesce(confidence, 'null') || ':' || engine || ':' || created_at_ms, '|') "
        "FROM (SELECT * FROM frame_text ORDER BY id)");
    add("SELECT group_concat(id || ':' || ocr_state, '|') FROM (SELECT * FROM frames ORDER BY id)");
    add("SELECT group_concat(reason || ':' || day_utc || ':' || count, '|') FROM "
        "(SELECT * FROM capture_skip_counts ORDER BY reason, day_utc)");
    for (std::string_view word : {"shared", "second", "Edit", "only"}) {
      add(fmt::format("SELECT group_concat(rowid, ',') FROM (SELECT rowid FROM text_blob_fts WHERE text_blob_fts "
                      "MATCH '\"{}\"' ORDER BY rowid)",
                      word));
    }
    return out;
  }
  std::int64_t display_ = 0;
  std::int64_t segment_ = 0;
};

TEST_F(ArchiveText, DistinctLinesAreStoredOnceAndShared) {
  const FrameId a = new_frame_id();
  const FrameId b = new_frame_id();
  ASSERT_EQ(store().insert_frame_text(a, lines_of({"File Edit View", "quarterly planning"}), "vision-1", kNow).value(), 0u);
  // Case and surrounding blanks make different lines.
  ASSERT_EQ(store().insert_frame_text(b, lines_of({"quarterly planning", "Quarterly planning", " quarterly planning",
                                                   "File Edit View"}),
                                      "vision-1", kNow)
                .value(),
            0u);
  EXPECT_EQ(scalar("SELECT count(*) FROM text_blob"), 4);
  EXPECT_EQ(scalar("SELECT count(*) FROM frame_text"), 6);
  EXPECT_EQ(scalar("SELECT count(DISTINCT frame_id) FROM frame_text WHERE text_id = "
                   "(SELECT id FROM text_blob WHERE text = 'quarterly planning')"),
            2);
  // The blob key is the first 16 bytes of the BLAKE3 hash of the exact text (b3sum --length 16).
  EXPECT_EQ(db().one<std::string>("SELECT lower(hex(hash)) FROM text_blob WHERE text = 'quarterly planning'").value(),
            "8f03c896a3fc4c26dc38e52db6158465");
  // A new distinct line is searchable at once.
  EXPECT_EQ(scalar("SELECT count(*) FROM text_blob_fts WHERE text_blob_fts MATCH '\"Edit Vi\"'"), 1);

  EXPECT_EQ(store().frame_text_lines(b).value(),
            (std::vector<std::string>{"quarterly planning", "Quarterly planning", " quarterly planning", "File Edit View"}));
  EXPECT_EQ(store().frame_text_boxes(a).value(),
            (std::vector<TextBox>{{"File Edit View", 0.1, 0.0, 0.5, 0.05}, {"quarterly planning", 0.1, 0.05, 0.5, 0.05}}));
  EXPECT_EQ(ocr_state(a), "done");
  EXPECT_EQ(scalar("SELECT count(*) FROM frame_text WHERE engine = 'vision-1' AND created_at_ms = " + std::to_string(kNow) +
                   " AND confidence = 0.9"),
            6);
}

TEST_F(ArchiveText, CredentialLinesAreWithheldAndCountedForTheDay) {
  struct Case {
    std::string name;
    std::vector<std::string> lines;
    std::size_t withheld;
    std::vector<std::int64_t> stored_indexes;
  };
  std::vector<std::string> key_block = {"ssh config below", "-----BEGIN OPENSSH PRIVATE KEY-----"};
  for (int i = 0; i < 5; ++i) key_block.push_back(kBase64Line);
  key_block.push_back("-----END OPENSSH PRIVATE KEY-----");
  key_block.push_back("that was the key");
  const std::vector<Case> cases = {
      {"second of three", {"aws console", kAwsKey, "region us-east-1"}, 1, {0, 2}},
      {"a whole private-key block", key_block, 7, {0, 8}},
      {"all withheld", {kAwsKey, "password=abcdefgh"}, 2, {}},
      {"short lines are kept", {"ok", "id", "pw"}, 0, {0, 1, 2}},
      {"no lines", {}, 0, {}},
  };
  std::int64_t expected_count = 0;
  for (const auto& c : cases) {
    const FrameId f = new_frame_id();
    std::vector<NewTextLine> lines;
    for (const auto& t : c.lines) lines.push_back(NewTextLine{.text = t, .w = 1.0, .h = 0.1});
    auto withheld = store().insert_frame_text(f, lines, "vision-1", kNow);
    ASSERT_TRUE(withheld) << c.name << ": " << withheld.error().message();
    EXPECT_EQ(*withheld, c.withheld) << c.name;
    EXPECT_EQ(
        db().query<std::int64_t>("SELECT line_index FROM frame_text WHERE frame_id = ?1 ORDER BY line_index", f.value)
            .value(),
        c.stored_indexes)
        << c.name;
    EXPECT_EQ(ocr_state(f), "done") << c.name;
    expected_count += static_cast<std::int64_t>(c.withheld);
    EXPECT_EQ(secret_count("2023-11-14"), expected_count) << c.name;
  }
  // Nothing of a withheld line reached the database, not even its blob.
  EXPECT_EQ(scalar("SELECT count(*) FROM text_blob WHERE text LIKE '%AKIA%' OR text LIKE '%PRIVATE KEY%' OR text = '" +
                   kBase64Line + "'"),
            0);
  // Reading back gives the kept lines in order.
  const FrameId f = new_frame_id();
  ASSERT_TRUE(store().insert_frame_text(f, lines_of({"aws console", kAwsKey, "region us-east-1"}), "vision-1", kNow));
  EXPECT_EQ(store().frame_text_lines(f).value(), (std::vector<std::string>{"aws console", "region us-east-1"}));
  // The day is the UTC day of the storing time.
  const FrameId g = new_frame_id();
  ASSERT_TRUE(store().insert_frame_text(g, lines_of({kAwsKey}), "vision-1", kNow + 86'400'000));
  EXPECT_EQ(secret_count("2023-11-15"), 1);
  EXPECT_EQ(scalar("SELECT count(*) FROM capture_skip_counts WHERE reason <> 'secret_detected'"), 0);
}

TEST_F(ArchiveText, AFailedCallLeavesNothingBehind) {
  const FrameId f = new_frame_id();
  ASSERT_TRUE(store().insert_frame_text(f, lines_of({"first line", "second line"}), "vision-1", kNow));
  const FrameId pending = new_frame_id();
  // A different text already holding a line's key (forged here; BLAKE3 gives no collisions).
  ASSERT_TRUE(db().exec("INSERT INTO text_blob (hash, text) VALUES (x'8f03c896a3fc4c26dc38e52db6158465', 'forged')"));
  const std::int64_t blobs = scalar("SELECT count(*) FROM text_blob");

  struct Case {
    std::string name;
    FrameId frame;
    std::vector<NewTextLine> lines;
  };
  auto bad_confidence = lines_of({"fresh line", "another fresh line"});
  bad_confidence[1].confidence = 1.5;
  const std::vector<Case> cases = {
      {"frame that does not exist", FrameId{pending.value + 1000}, lines_of({kAwsKey, "fresh line"})},
      {"frame that already has lines", f, lines_of({kAwsKey, "fresh line", "a third"})},
      {"key held by another text", pending, lines_of({kAwsKey, "fresh line", "quarterly planning"})},
      {"confidence above 1", pending, bad_confidence},
  };
  for (const auto& c : cases) {
    auto r = store().insert_frame_text(c.frame, c.lines, "vision-1", kNow);
    ASSERT_FALSE(r) << c.name;
    EXPECT_TRUE(r.error().is<vesk_store::error::Sqlite>()) << c.name;
    EXPECT_EQ(scalar("SELECT count(*) FROM text_blob"), blobs) << c.name;
    EXPECT_EQ(scalar("SELECT count(*) FROM frame_text"), 2) << c.name;
    EXPECT_EQ(scalar("SELECT count(*) FROM capture_skip_counts"), 0) << c.name;
    EXPECT_EQ(ocr_state(pending), "pending") << c.name;
    EXPECT_TRUE(db().autocommit()) << c.name;
  }
  EXPECT_EQ(store().frame_text_lines(f).value(), (std::vector<std::string>{"first line", "second line"}));
}

TEST_F(ArchiveText, ABurstFilesAsFrameByFrameFiling) {
  // Lines shared between frames of the burst, repeated within a frame, withheld, without a
  // confidence, and a private-key block that starts at the end of one frame: the scanner does not
  // carry it into the next frame.
  auto no_confidence = lines_of({"shared line one", "only in the fourth"});
  no_confidence[1].confidence = std::nullopt;
  const std::vector<std::vector<NewTextLine>> frames_lines = {
      lines_of({"File Edit View", "shared line one", "first frame's own", "-----BEGIN OPENSSH PRIVATE KEY-----"}),
      lines_of({kBase64Line, "File Edit View", "shared line one", "second frame's own", "second frame's own"}),
      {},
      no_confidence,
      lines_of({kAwsKey, "password=abcdefgh"}),
      lines_of({"File Edit View", kAwsKey, "the second after a secret"}),
  };
  auto file = [&](bool burst) {
    std::vector<FrameId> frames;
    for (std::size_t i = 0; i < frames_lines.size(); ++i) frames.push_back(new_frame_id(100 + static_cast<int>(i)));
    std::vector<std::size_t> withheld;
    if (burst) {
      std::vector<FrameLines> batch;
      for (std::size_t i = 0; i < frames.size(); ++i) batch.push_back({frames[i], frames_lines[i]});
      withheld = store().insert_frames_text(batch, "vision-1", kNow).value();
    } else {
      for (std::size_t i = 0; i < frames.size(); ++i) {
        withheld.push_back(store().insert_frame_text(frames[i], frames_lines[i], "vision-1", kNow).value());
      }
    }
    return std::make_pair(withheld, filed_rows());
  };
  const auto one_by_one = file(false);
  reset_rows();
  display_ = display();
  segment_ = segment(display_);
  const auto burst = file(true);
  EXPECT_EQ(burst.first, one_by_one.first);
  EXPECT_EQ(burst.second, one_by_one.second);
  // The comparison is not of two empty archives.
  EXPECT_EQ(one_by_one.first, (std::vector<std::size_t>{1, 0, 0, 0, 2, 1}));
  EXPECT_EQ(scalar("SELECT count(*) FROM frame_text"), 12);
  EXPECT_EQ(scalar("SELECT count(*) FROM text_blob"), 7);
  EXPECT_EQ(scalar("SELECT count(*) FROM frames WHERE ocr_state = 'done'"), 6);

  EXPECT_EQ(store().insert_frames_text({}, "vision-1", kNow).value(), std::vector<std::size_t>{});
}

TEST_F(ArchiveText, ABurstIsFiledWhollyOrNotAtAll) {
  const FrameId first = new_frame_id(), second = new_frame_id();
  ASSERT_TRUE(db().exec("INSERT INTO text_blob (hash, text) VALUES (x'8f03c896a3fc4c26dc38e52db6158465', 'forged')"));
  const auto good = lines_of({"fresh line", kAwsKey});
  const auto bad_confidence = [] {
    auto lines = lines_of({"another fresh line"});
    lines[0].confidence = -0.1;
    return lines;
  }();
  const auto colliding = lines_of({"quarterly planning"});
  struct Case {
    std::string name;
    std::vector<FrameLines> burst;
  };
  const std::vector<Case> cases = {
      {"last frame missing", {{first, good}, {second, good}, {FrameId{second.value + 1000}, good}}},
      {"same frame twice", {{first, good}, {second, good}, {first, good}}},
      {"key held by another text", {{first, good}, {second, colliding}}},
      {"confidence below 0", {{first, good}, {second, bad_confidence}}},
  };
  for (const Case& c : cases) {
    auto r = store().insert_frames_text(c.burst, "vision-1", kNow);
    ASSERT_FALSE(r) << c.name;
    EXPECT_TRUE(r.error().is<vesk_store::error::Sqlite>()) << c.name;
    EXPECT_EQ(scalar("SELECT count(*) FROM text_blob"), 1) << c.name;
    EXPECT_EQ(scalar("SELECT count(*) FROM frame_text"), 0) << c.name;
    EXPECT_EQ(scalar("SELECT count(*) FROM capture_skip_counts"), 0) << c.name;
    EXPECT_EQ(scalar("SELECT count(*) FROM frames WHERE ocr_state = 'pending'"), 2) << c.name;
    EXPECT_TRUE(db().autocommit()) << c.name;
  }
  // Nothing of a failed burst is left to join a later one.
  EXPECT_EQ(store().insert_frames_text(std::vector<FrameLines>{{first, good}, {second, good}}, "vision-1", kNow).value(),
            (std::vector<std::size_t>{1, 1}));
  EXPECT_EQ(scalar("SELECT count(*) FROM frame_text"), 2);
  EXPECT_EQ(secret_count("2023-11-14"), 2);
}

TEST_F(ArchiveText, ChromeThresholdGrowsWithTheFrameCount) {
  EXPECT_EQ(store().chrome_threshold().value(), 10);
  auto add_frames = [&](int n) {
    ASSERT_TRUE(db().execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?3) "
        "INSERT INTO frames (segment_id, offset_index, captured_at_ms, display_id, trigger_kind, width_px, height_px, "
        "src_width_px, src_height_px) "
        "SELECT ?1, (SELECT coalesce(max(offset_index), -1) FROM frames WHERE segment_id = ?1) + i, i, ?2, 'manual', "
        "1, 1, 1, 1 FROM n",
        segment_, display_, n));
  };
  add_frames(1099);
  EXPECT_EQ(store().chrome_threshold().value(), 10);
  add_frames(1);
  EXPECT_EQ(store().chrome_threshold().value(), 11);
  add_frames(3900);
  EXPECT_EQ(store().chrome_threshold().value(), 50);
}

TEST_F(ArchiveText, ContentLinesLeaveOutLinesSeenOnTooManyFrames) {
  // "menu" on exactly 10 frames is content; "toolbar" on 11 is chrome. The frame under test shows
  // "menu" twice, which counts it once.
  std::vector<FrameId> frames;
  for (int i = 0; i < 11; ++i) frames.push_back(new_frame_id(100 + i));
  const FrameId subject = frames[0];
  ASSERT_TRUE(store().insert_frame_text(subject, lines_of({"toolbar", "menu", "own words", "menu"}), "vision-1", kNow));
  for (int i = 1; i < 11; ++i) {
    const auto lines = i < 10 ? lines_of({"toolbar", "menu"}) : lines_of({"toolbar"});
    ASSERT_TRUE(store().insert_frame_text(frames[static_cast<std::size_t>(i)], lines, "vision-1", kNow));
  }
  EXPECT_EQ(store().frame_content_lines(subject, 10).value(), (std::vector<std::string>{"menu", "own words", "menu"}));
  EXPECT_EQ(store().frame_content_lines(subject, 11).value(),
            (std::vector<std::string>{"toolbar", "menu", "own words", "menu"}));
  EXPECT_EQ(store().frame_content_lines(subject, 1).value(), (std::vector<std::string>{"own words"}));
  EXPECT_EQ(store().frame_content_lines(subject, 0).value(), std::vector<std::string>{});
  EXPECT_EQ(store().frame_content_lines(FrameId{subject.value + 1000}, 10).value(), std::vector<std::string>{});
}

}  // namespace
