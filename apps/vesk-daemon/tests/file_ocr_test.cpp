// Filing what the reader read into real stores: the lines, the re-check that forgets a frame a
// rule now covers, entities with deduplicated sightings, and the ranking cache.
#include <gtest/gtest.h>

#include "capture_fixture.h"
#include "vesk_daemon/filing/file_ocr.h"
#include "vesk_store/archive/display_info.h"
#include "vesk_store/archive/new_frame.h"
#include "vesk_store/redact/outcome.h"
#include "vesk_store/redact/reason.h"
#include "vesk_types/provenance.h"

namespace vesk_daemon::testing {
namespace {

using vesk_store::archive::NewTextLine;
using vesk_store::blocklist::RuleKind;

const std::string kAwsKey = std::string("AKIA") + "IOSFODNN7EXAMPLE";
const std::string kOtherAwsKey = std::string("AKIA") + "ABCDEFGHIJKLMNOP";

std::vector<NewTextLine> text_lines(std::vector<std::string> texts) {
  std::vector<NewTextLine> lines;
  double y = 0.0;
  for (auto& t : texts) {
    lines.push_back(NewTextLine{.text = std::move(t), .x = 0.1, .y = y, .w = 0.5, .h = 0.04, .confidence = 0.9});
    y += 0.05;
  }
  return lines;
}

class FileOcrTest : public CaptureTest {
 protected:
  void SetUp() override {
    CaptureTest::SetUp();
    const auto display = daemon_->store.upsert_display({.display_uuid = "D1", .width_px = 100, .height_px = 100}, 1);
    ASSERT_TRUE(display);
    display_ = *display;
    const auto segment = daemon_->store.open_segment(display_, 1, "seg-1-1");
    ASSERT_TRUE(segment);
    segment_ = *segment;
  }
  vesk_types::FrameId frame(std::int64_t at_ms, std::string title, std::optional<std::string> url = std::nullopt,
                            std::string bundle = "org.example.browser") {
    auto id = daemon_->store.insert_frame({.segment_id = segment_, .captured_at_ms = at_ms, .display_id = display_,
                                           .app_bundle_id = bundle, .app_name = "Browser", .window_title = title,
                                           .document_url = url, .src_width_px = 100, .src_height_px = 100});
    EXPECT_TRUE(id) << id.error().message();
    return *id;
  }
  std::vector<std::string> file(vesk_types::FrameId f, std::int64_t at_ms,
                                std::optional<std::vector<NewTextLine>> lines) {
    return lines_of([&] {
      apply_ocr(*daemon_, OcrDone{.queued_ms = 3, .read_ms = 40, .frame = f, .captured_at_ms = at_ms,
                                  .lines = std::move(lines)});
    });
  }
  std::int64_t count(const std::string& sql_text) { return sql().one<std::int64_t>(sql_text).value().value_or(-1); }
  std::string summary(vesk_types::FrameId f, std::size_t lines, std::int64_t at_ms) {
    return fmt::format("[veskd] frame {} {} line(s) — queued 3 ms, read 40 ms, filed {} ms after capture", f.value,
                       lines, std::max<std::int64_t>(clock_.wall_ms() - at_ms, 0));
  }

  std::int64_t display_ = 0;
  std::int64_t segment_ = 0;
  const std::int64_t t_ = FakeClock::kWallStart - 1000;
};

TEST_F(FileOcrTest, CredentialShapedLinesAreSuppressedAndTheRestExtracted) {
  const auto f = frame(t_, "Editor");
  std::vector<std::string> texts = {kAwsKey, kOtherAwsKey, "see roadmap.pdf"};
  for (int i = 0; i < 9; ++i) texts.push_back("ordinary line " + std::to_string(i));
  const auto lines = file(f, t_, text_lines(texts));
  EXPECT_EQ(lines, (std::vector<std::string>{"[veskd] 2 line(s) suppressed: credential-shaped", summary(f, 12, t_)}));
  EXPECT_EQ(daemon_->store.frame_text_lines(f).value().size(), 10u);
  EXPECT_EQ(count("SELECT count(*) FROM nodes WHERE label = 'roadmap.pdf'"), 1);
  EXPECT_EQ(daemon_->sightings_recorded, 1u);
  EXPECT_EQ(count("SELECT count(*) FROM sightings WHERE extractor = 'screen-structured-2'"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM frame_text WHERE engine = 'vision-1'"), 10);
}

TEST_F(FileOcrTest, AFailedReadingIsMarkedAndStillExtractsFromTheWindowTitle) {
  const auto f = frame(t_, "ROCKET-77 planning");
  const auto lines = file(f, t_, std::nullopt);
  EXPECT_NE(std::find(lines.begin(), lines.end(), summary(f, 0, t_)), lines.end()) << ::testing::PrintToString(lines);
  EXPECT_EQ(sql().one<std::string>("SELECT ocr_state FROM frames WHERE id = ?", f.value).value(),
            std::optional<std::string>("failed"));
  EXPECT_EQ(count("SELECT count(*) FROM nodes WHERE label = 'rocket-77'"), 1);
}

TEST_F(FileOcrTest, ARuleAddedWhileTheFrameWasReadForgetsItUnderTheRulesReason) {
  const auto f = frame(t_, "Payroll 2025 - Sheets");
  set_rules({{.pattern = "payroll", .kind = RuleKind::window_title_substr}});
  const auto lines = file(f, t_, text_lines({"salary.xlsx"}));
  EXPECT_EQ(lines, (std::vector<std::string>{fmt::format("[veskd] frame {} forgotten: a rule now matches it", f.value),
                                             summary(f, 1, t_)}));
  EXPECT_FALSE(daemon_->store.frame_provenance(f).value());
  EXPECT_EQ(skips("blocklist_title", t_), 1);
  EXPECT_EQ(daemon_->frames_forgotten, 1u);
  EXPECT_EQ(count("SELECT count(*) FROM nodes"), 0);
}

TEST_F(FileOcrTest, TheSameNodeInTheSameDocumentWithinFiveMinutesIsSightedOnce) {
  struct Step {
    std::int64_t at_ms;
    const char* url;
    std::uint64_t sightings;
  };
  // Buckets are aligned to multiples of 300 000 ms.
  const std::int64_t bucket = (t_ / 300'000) * 300'000;
  const Step steps[] = {
      {bucket + 1'000, "https://jira.example/browse/ROCKET-9", 1},
      {bucket + 200'000, "https://jira.example/browse/ROCKET-9", 1},
      {bucket + 200'000, "https://jira.example/browse/OTHER-1", 2},
      {bucket + 300'000, "https://jira.example/browse/ROCKET-9", 3},
  };
  std::uint64_t writes = 0;
  for (const auto& s : steps) {
    SCOPED_TRACE(s.at_ms - bucket);
    const auto f = frame(s.at_ms, "Board", s.url);
    file(f, s.at_ms, text_lines({"ROCKET-9 fix the launch"}));
    EXPECT_GT(daemon_->node_writes, writes);
    writes = daemon_->node_writes;
    EXPECT_EQ(count("SELECT count(*) FROM sightings s JOIN nodes n ON n.id = s.node_id WHERE n.label = 'rocket-9'"),
              static_cast<std::int64_t>(s.sightings));
  }
  const auto node = sql().one<std::int64_t>("SELECT id FROM nodes WHERE label = 'rocket-9'").value();
  ASSERT_TRUE(node);
  auto ranking = shared_->ranking.lock();
  ASSERT_TRUE(ranking);
  const auto* entry = (*ranking)->entry(vesk_types::NodeId{*node});
  ASSERT_NE(entry, nullptr);
}

TEST_F(FileOcrTest, AFrameForgottenWhileItWasReadOnlySaysItsTextIsDiscarded) {
  const auto f = frame(t_, "Editor");
  ASSERT_TRUE(daemon_->store.redact(f, true, vesk_store::redact::RedactionReason::user, t_));
  EXPECT_EQ(file(f, t_, text_lines({"plan.md"})),
            (std::vector<std::string>{
                fmt::format("[veskd] frame {} was forgotten while it was being read; its text is discarded", f.value)}));
}

TEST_F(FileOcrTest, CollectingLowersThePendingCountByWhatArrived) {
  daemon_->ocr_pending = 3;
  auto [tx, rx] = vesk_base::channel::unbounded<OcrDone>();
  const auto f = frame(t_, "Editor");
  ASSERT_TRUE(tx.send(OcrDone{.frame = f, .captured_at_ms = t_, .lines = text_lines({"a"})}));
  ASSERT_TRUE(tx.send(OcrDone{.frame = f, .captured_at_ms = t_, .lines = text_lines({"b"})}));
  EXPECT_TRUE(collect_ocr(*daemon_, rx));
  EXPECT_EQ(daemon_->ocr_pending, 1u);
  ASSERT_TRUE(tx.send(OcrDone{.frame = f, .captured_at_ms = t_, .lines = std::nullopt}));
  ASSERT_TRUE(tx.send(OcrDone{.frame = f, .captured_at_ms = t_, .lines = std::nullopt}));
  EXPECT_FALSE(collect_ocr(*daemon_, rx));
  EXPECT_EQ(daemon_->ocr_pending, 0u);
}

}  // namespace
}  // namespace vesk_daemon::testing
