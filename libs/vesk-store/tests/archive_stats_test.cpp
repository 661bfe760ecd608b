// Capture statistics: skip counts, active time, per-application counts, label pieces, the
// archive's growth in rows and the database size.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archive_fixture.h"
#include "vesk_store/archive/capture_stats.h"
#include "vesk_store/archive/close_reason.h"
#include "vesk_store/archive/skip_reason.h"
#include "vesk_store/archive/text_line.h"
#include "vesk_store/blocklist.h"
#include "vesk_store/blocklist/blocklist.h"
#include "vesk_store/blocklist/rule.h"

namespace {

using vesk_store::Store;
using vesk_store::archive::AppCount;
using vesk_store::archive::SegmentCounts;
using vesk_store::archive::SkipCount;
using vesk_store::archive::SkipReason;

TEST(ArchiveSkipReason, IndexesAndTextsMatchTheStoredNames) {
  const std::vector<std::string_view> texts = {
      "blocklist_app", "blocklist_title",  "blocklist_url", "blocklist_window_present", "blocklist_display_skip",
      "secure_field",  "private_browsing", "policy_unavailable", "unchanged",          "ocr_backpressure",
      "idle_stopped",  "locked",           "permission_missing", "secret_detected"};
  ASSERT_EQ(texts.size(), vesk_store::archive::skip_reason_count);
  for (std::uint8_t i = 0; i < texts.size(); ++i) {
    const auto reason = vesk_store::archive::skip_reason_from_index(i);
    ASSERT_TRUE(reason) << int(i);
    EXPECT_EQ(vesk_store::archive::skip_reasons.text(*reason), texts[i]);
    EXPECT_EQ(vesk_store::archive::skip_reasons.parse(texts[i]), reason);
  }
  EXPECT_EQ(vesk_store::archive::skip_reason_from_index(14), std::nullopt);
  EXPECT_EQ(vesk_store::archive::skip_reason_from_index(vesk_store::archive::skip_allowed), std::nullopt);
  EXPECT_EQ(vesk_store::archive::skip_reasons.parse("Locked"), std::nullopt);
}

TEST(ArchiveSegmentCounts, PiecesAreCountedOncePerLabel) {
  struct Case {
    std::string name;
    std::vector<std::string> labels;
    SegmentCounts expected;
  };
  const std::vector<Case> cases = {
      {"two labels", {"notes/main.md", "main-window.txt"},
       {{"main", 2}, {"notes", 1}, {"md", 1}, {"window", 1}, {"txt", 1}}},
      {"empty pieces dropped", {"a//b", "/ _.-"}, {{"a", 1}, {"b", 1}}},
      {"repeated piece once per label", {"x-x", "x"}, {{"x", 2}}},
      {"case-sensitive", {"Main", "main"}, {{"Main", 1}, {"main", 1}}},
      {"other characters belong to the piece", {"naïve+file,v2 (копия)"}, {{"naïve+file,v2", 1}, {"(копия)", 1}}},
      {"tabs are not separators", {"a\tb c"}, {{"a\tb", 1}, {"c", 1}}},
      {"no labels", {}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(vesk_store::archive::segment_counts(c.labels), c.expected) << c.name;
}

class ArchiveStats : public vesk_store::testing::ArchiveTest {};

TEST_F(ArchiveStats, SkipsAreCountedPerReasonAndDay) {
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(store().bump_skip(SkipReason::locked, "2024-03-01"));
  ASSERT_TRUE(store().bump_skip(SkipReason::locked, "2024-03-02"));
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(store().bump_skip(SkipReason::unchanged, "2024-03-01"));
  ASSERT_TRUE(store().bump_skip(SkipReason::blocklist_url, "2024-03-01"));

  EXPECT_EQ(store().skips_on("2024-03-01").value(),
            (std::vector<SkipCount>{{"unchanged", 5}, {"locked", 3}, {"blocklist_url", 1}}));
  EXPECT_EQ(store().skips_on("2024-03-02").value(), (std::vector<SkipCount>{{"locked", 1}}));
  EXPECT_EQ(store().skips_on("2024-03-03").value(), std::vector<SkipCount>{});
  EXPECT_EQ(scalar("SELECT count(*) FROM capture_skip_counts"), 4);

  // A value outside the enumeration is refused by the table and changes nothing.
  EXPECT_FALSE(store().bump_skip(static_cast<SkipReason>(200), "2024-03-01"));
  EXPECT_EQ(scalar("SELECT count(*) FROM capture_skip_counts"), 4);
}

TEST_F(ArchiveStats, ActiveTimeIsTheUnionOfSegmentsWithinTheDay) {
  constexpr std::int64_t H = 3'600'000;
  constexpr std::int64_t M = 60'000;
  constexpr std::int64_t day = 1'709'251'200'000;  // 2024-03-01 00:00 UTC
  const auto d1 = display("one");
  const auto d2 = display("two");
  struct Seg {
    std::int64_t display_id;
    std::int64_t start;
    std::optional<std::int64_t> end;
  };
  struct Case {
    std::string name;
    std::vector<Seg> segments;
    std::int64_t now;
    std::int64_t expected;
  };
  const std::vector<Case> cases = {
      {"overlap on two displays", {{d1, day + 9 * H, day + 10 * H}, {d2, day + 9 * H + 30 * M, day + 11 * H}},
       day + 23 * H, 2 * H},
      {"touching intervals", {{d1, day + 9 * H, day + 10 * H}, {d1, day + 10 * H, day + 11 * H}}, day + 23 * H, 2 * H},
      {"from the day before", {{d1, day - H, day + H}}, day + 23 * H, H},
      {"into the next day", {{d1, day + 23 * H, day + 25 * H}}, day + 26 * H, H},
      {"open segment", {{d1, day + 8 * H, std::nullopt}}, day + 8 * H + 30 * M, 30 * M},
      {"separate runs and a contained one",
       {{d1, day + 1 * H, day + 2 * H}, {d2, day + 1 * H + 10 * M, day + 1 * H + 20 * M}, {d1, day + 5 * H, day + 6 * H}},
       day + 23 * H, 2 * H},
      {"other days only", {{d1, day - 5 * H, day - H}, {d1, day + 24 * H, day + 25 * H}}, day + 26 * H, 0},
      {"empty segment", {{d1, day + H, day + H}}, day + 23 * H, 0},
      {"nothing", {}, day, 0},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(db().exec("DELETE FROM segments"));
    for (const auto& s : c.segments) {
      auto id = store().open_segment(s.display_id, s.start, "seg");
      ASSERT_TRUE(id);
      if (s.end) {
        ASSERT_TRUE(store().close_segment(*id, *s.end, vesk_store::archive::CloseReason::rotate));
      }
    }
    auto active = store().active_ms_on_day(day, c.now);
    ASSERT_TRUE(active) << c.name;
    EXPECT_EQ(*active, c.expected) << c.name;
  }
}

TEST_F(ArchiveStats, AppCountsFoldWindowsApplyTheRulesAndSort) {
  const auto d = display();
  const auto s = segment(d);
  auto add = [&](int n, std::optional<std::string> bundle, std::optional<std::string> name,
                 std::optional<std::string> title = std::nullopt, std::optional<std::string> url = std::nullopt,
                 std::int64_t at = 1000) {
    for (int i = 0; i < n; ++i) {
      auto f = new_frame(s, d, at, bundle);
      f.app_name = name;
      f.window_title = title;
      f.document_url = url;
      ASSERT_TRUE(store().insert_frame(f));
    }
  };
  add(3, "com.example.zed", "Zed", "main.rs");
  add(2, "com.example.zed", "Zed", "lib.rs");                  // same application, another window
  add(5, "com.example.mail", "Mail");                         // ties with Zed: Mail first
  add(7, "com.example.term", " \u3000 ");                     // blank name: labelled by its bundle id
  add(4, "com.example.browser", "Browser", "My Password Vault");  // title rule
  add(2, "com.example.browser", "Browser", "news", "https://bank.example.com/login");  // host rule
  add(1, "com.example.browser", "Browser", "news", "https://example.org/");
  add(6, std::nullopt, "Unknown");                            // no bundle id
  add(6, "com.vesk.app", "vesk");                             // our own application
  add(6, "com.qiv.app", "qiv");
  add(2, "com.example.zed", "Zed", "later", std::nullopt, 5000);  // outside the span
  add(1, "com.example.zed", "Zed", "edge", std::nullopt, 2000);   // at the span's end: inside

  using vesk_store::blocklist::Rule;
  using vesk_store::blocklist::RuleKind;
  const vesk_store::blocklist::Blocklist rules(std::vector<Rule>{
      {.pattern = "password", .kind = RuleKind::window_title_substr},
      {.pattern = "bank.example.com", .kind = RuleKind::url_host},
  });
  auto counts = store().app_snapshot_counts(1000, 2000, rules);
  ASSERT_TRUE(counts) << counts.error().message();
  EXPECT_EQ(*counts, (std::vector<AppCount>{{"com.example.term", 7}, {"Zed", 6}, {"Mail", 5}, {"Browser", 1}}));

  // Two bundle ids with the same label and count stay in bundle-id order; a label that is a
  // prefix of another sorts first.
  ASSERT_TRUE(db().exec("DELETE FROM frames"));
  add(2, "com.b", "Same");
  add(2, "com.a", "Same");
  add(2, "com.c", "Sam");
  add(2, "com.d", "same");
  auto tied = store().app_snapshot_counts(0, 10'000, vesk_store::blocklist::Blocklist{});
  ASSERT_TRUE(tied);
  EXPECT_EQ(*tied, (std::vector<AppCount>{{"Sam", 2}, {"Same", 2}, {"Same", 2}, {"same", 2}}));
  EXPECT_EQ(store().app_snapshot_counts(20'000, 30'000, vesk_store::blocklist::Blocklist{}).value(),
            std::vector<AppCount>{});
}

TEST_F(ArchiveStats, DatabaseSizeIsPagesTimesPageSize) {
  const std::int64_t pages = scalar("PRAGMA page_count");
  const std::int64_t page_size = scalar("PRAGMA page_size");
  ASSERT_GT(pages, 0);
  EXPECT_EQ(store().db_bytes().value(), pages * page_size);
}

TEST_F(ArchiveStats, GrowthCountsTextRowsAndTheTextsTheyShare) {
  EXPECT_EQ(store().growth_counts().value(), (vesk_store::archive::GrowthCounts{}));

  const auto d = display();
  const auto s = segment(d);
  const auto a = frame(s, d, 1'000);
  const auto b = frame(s, d, 2'000);
  frame(s, d, 3'000);  // never read: a frame without text rows
  auto line = [](std::string text) {
    return vesk_store::archive::NewTextLine{.text = std::move(text), .x = 0, .y = 0, .w = 1, .h = 1, .confidence = 1};
  };
  const std::vector<vesk_store::archive::NewTextLine> menu_and_body = {line("File Edit View"), line("draft one")};
  const std::vector<vesk_store::archive::NewTextLine> menu_only = {line("File Edit View")};
  ASSERT_TRUE(store().insert_frame_text(a, menu_and_body, "vision-1", 5));
  ASSERT_TRUE(store().insert_frame_text(b, menu_only, "vision-1", 5));

  // Three lines on two frames; the menu text is stored once for both.
  EXPECT_EQ(store().growth_counts().value(),
            (vesk_store::archive::GrowthCounts{.frames = 3, .text_rows = 3, .distinct_texts = 2}));
}

}  // namespace
