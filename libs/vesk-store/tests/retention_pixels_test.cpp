// The pixel counter and its reconciliation, and the two collection passes.

#include "redaction_fixture.h"
#include "vesk_base/log.h"
#include "vesk_store/redact/outcome.h"
#include "vesk_store/redact/reason.h"
#include "vesk_store/retention.h"

namespace vesk_store::testing {
namespace {

// Adds two helpers on top of the redaction fixture: one overwrites the stored pixel counter, the
// other checks whether a frame still has its image.
class RetentionPixelsTest : public RedactionTest {
 protected:
  // Writes the pixel_bytes_on_disk counter row directly, so a test can make the counter disagree
  // with the sizes recorded on the frame rows.
  void set_counter(std::int64_t v) {
    exec("UPDATE store_counters SET value = " + std::to_string(v) + " WHERE key = 'pixel_bytes_on_disk'");
  }
  // A frame counts as holding an image while its rel_path column is non-NULL; the collection
  // passes below are expected to clear it when they take the pixels.
  bool has_image(vesk_types::FrameId f) { return frame_text(f, "rel_path").has_value(); }
};

TEST_F(RetentionPixelsTest, ReconcileRepairsDriftOnceAndLogs) {
  frame(1, 500);
  frame(2, 300);
  const auto redacted = frame(3, 1000);
  ASSERT_TRUE(store().redact(redacted, false, redact::RedactionReason::user, 9));
  // The frames' true total is 500 + 300 = 800, since the 1000-byte frame was redacted. Forcing the
  // counter to 500 makes the expected drift 800 - 500 = 300.
  set_counter(500);

  vesk_base::log::Capture logs;
  auto drift = store().reconcile_pixel_bytes();
  ASSERT_TRUE(drift) << drift.error().message();
  EXPECT_EQ(*drift, 300);
  EXPECT_EQ(store().pixel_bytes().value_or(-1), 800);
  auto records = logs.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, vesk_base::log::Level::warn);
  EXPECT_EQ(records[0].message, "pixel byte counter drifted; correcting");
  ASSERT_NE(records[0].field("stored"), nullptr);
  EXPECT_EQ(*records[0].field("stored"), "500");
  EXPECT_EQ(*records[0].field("truth"), "800");

  // Once repaired, a second reconcile finds a drift of 0 and writes no further log record.
  auto again = store().reconcile_pixel_bytes();
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, 0);
  EXPECT_EQ(logs.records().size(), 1u);
}

TEST_F(RetentionPixelsTest, MissingCounterRowIsAnError) {
  frame(1, 10);
  // With the counter row gone, the counter read, the reconcile and the budget pass all have to
  // fail. The budget pass fails as a SQLite error rather than reading as an empty store.
  exec("DELETE FROM store_counters WHERE key = 'pixel_bytes_on_disk'");
  EXPECT_FALSE(store().pixel_bytes());
  EXPECT_FALSE(store().reconcile_pixel_bytes());
  auto budget = store().gc_budget(0, 1);
  ASSERT_FALSE(budget);
  EXPECT_TRUE(budget.error().is<error::Sqlite>());
}

TEST_F(RetentionPixelsTest, RetentionTakesFramesStrictlyBeforeTheCutoffOldestFirst) {
  const auto older = frame(998, 10);
  const auto just_before = frame(999, 20);
  const auto at_cutoff = frame(1000, 40);
  const auto later = frame(5000, 80);
  const auto no_image = frame(10);

  // The cutoff is 1000, so only the frames at 998 and 999 are taken, freeing 10 + 20 = 30 bytes.
  // The frames at 1000 and 5000 keep 40 + 80 = 120 on the counter. The imageless frame is older
  // than the cutoff but is not counted.
  auto out = store().gc_retention(1000, 77);
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(out->frames, 2u);
  EXPECT_EQ(out->file_removed, 2u);
  EXPECT_EQ(out->bytes_freed, 30u);
  EXPECT_FALSE(has_image(older));
  EXPECT_FALSE(has_image(just_before));
  EXPECT_TRUE(has_image(at_cutoff));
  EXPECT_TRUE(has_image(later));
  EXPECT_EQ(frame_text(older, "redaction_reason"), "retention");
  EXPECT_EQ(frame_text(no_image, "redaction_reason"), std::nullopt);  // had no pixels to take
  EXPECT_EQ(pixel_counter(), 120);

  // Running the pass again with the same cutoff finds nothing before it and returns an all-zero
  // outcome.
  auto nothing_left = store().gc_retention(1000, 78);
  ASSERT_TRUE(nothing_left);
  EXPECT_EQ(*nothing_left, redact::RedactOutcome{});
}

TEST_F(RetentionPixelsTest, RetentionStopsAtFirstFailureAndKeepsEarlierWork) {
  const auto first = frame(1, 10);
  const auto stuck = frame(2, 10, std::string("seg/stuck.jpg"));
  const auto third = frame(3, 10);
  fs::remove(frames_dir() / "seg/stuck.jpg");
  // A non-empty directory now sits at the stuck frame's image path, so removing it fails with an
  // I/O error. The walk stops there, and the third frame keeps its image.
  fs::create_directories(frames_dir() / "seg/stuck.jpg/inner");

  auto out = store().gc_retention(100, 5);
  ASSERT_FALSE(out);
  EXPECT_TRUE(out.error().is<error::Io>());
  EXPECT_FALSE(has_image(first));
  EXPECT_FALSE(has_image(stuck));  // its row change committed before the file step failed
  EXPECT_TRUE(has_image(third));
}

TEST_F(RetentionPixelsTest, BudgetAtOrUnderTheLimitDoesNothing) {
  frame(1, 600);
  frame(2, 400);
  // The counter is 600 + 400 = 1000, exactly the budget, so nothing is taken.
  auto out = store().gc_budget(1000, 5);
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, redact::RedactOutcome{});
  EXPECT_EQ(pixel_counter(), 1000);
}

TEST_F(RetentionPixelsTest, BudgetWalkStopsAtNineTenths) {
  struct Case {
    const char* name;
    std::int64_t budget;
    std::vector<std::optional<std::int64_t>> sizes;  // oldest first; nullopt: recorded size NULL
    std::size_t taken;
  };
  const Case cases[] = {
      // 1200 over 1000: taking the oldest leaves 900, the target, which ends the walk.
      {"four of 300", 1000, {300, 300, 300, 300}, 1},
      // One byte over: the walk goes on until the remainder is at most 900.
      {"one byte over", 1000, {50, 50, 50, 50, 801}, 3},
      // A NULL size is taken without lowering the remainder.
      {"null size", 1000, {std::nullopt, 300, 300, 300, 300}, 2},
      // Running out of frames takes them all.
      {"counter ahead of the rows", 100, {30, 30}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    std::vector<vesk_types::FrameId> frames;
    std::int64_t at = 0;
    for (const auto& size : c.sizes) {
      // A NULL-size frame is first written with 77 bytes and only then NULLed. That is why the
      // "null size" case below resets the counter to the 1200 of the other four.
      frames.push_back(frame(++at, size.value_or(77)));
      if (!size) {
        exec("UPDATE frames SET bytes = NULL WHERE id = " + std::to_string(frames.back().value));
      }
    }
    // The counter is forced to 5000 while the rows hold only 60 bytes. Even after both frames go,
    // the remainder of 4940 stays above the target of 90, so the walk ends only when it runs out
    // of frames.
    if (std::string_view(c.name) == "counter ahead of the rows") set_counter(5000);
    if (std::string_view(c.name) == "null size") set_counter(1200);

    auto out = store().gc_budget(c.budget, 9);
    ASSERT_TRUE(out) << out.error().message();
    EXPECT_EQ(out->frames, c.taken);
    for (std::size_t i = 0; i < frames.size(); ++i) {
      // Frames are created oldest first, so exactly the first `taken` frames should lose their
      // image and be marked with the budget reason.
      EXPECT_EQ(has_image(frames[i]), i >= c.taken) << "frame " << i;
      if (i < c.taken) {
        EXPECT_EQ(frame_text(frames[i], "redaction_reason"), "budget");
      }
    }
  }
}

TEST_F(RetentionPixelsTest, BudgetTargetForTheDefaultBudget) {
  // The periodic pass with 5 GiB: nothing happens below it, whatever the rows say.
  frame(1, 1000);
  auto out = store().gc_budget(retention::default_budget_bytes, 9);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->frames, 0u);
  // 5 GiB is 5368709120 bytes; nine tenths of that, rounded down, is 4831838208.
  EXPECT_EQ(retention::default_budget_bytes * 9 / 10, 4'831'838'208);
}

}  // namespace
}  // namespace vesk_store::testing
