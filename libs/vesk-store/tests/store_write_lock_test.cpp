// A store write that meets another connection's write lock waits for it (the busy time-out) and
// succeeds once the lock is released, even when it reads before it writes.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

#include "fault_vfs.h"
#include "store_file.h"
#include "vesk_store/archive/display_info.h"
#include "vesk_store/archive/new_frame.h"
#include "vesk_testing/wait.h"

namespace vesk_store::testing {
namespace {

TEST(StoreWriteLock, AFrameInsertWaitsForAnotherWritersLockAndThenSucceeds) {
  FaultVfs vfs;  // first: every connection below goes through it and closes before it goes
  StoreFile file;
  Store store = file.open();
  const auto display = store.upsert_display(archive::DisplayInfo{.display_uuid = "d", .width_px = 8, .height_px = 8}, 1);
  ASSERT_TRUE(display);
  const auto segment = store.open_segment(*display, 1, "seg");
  ASSERT_TRUE(segment);

  // Another writer (a command-line tool, say) holds the write lock.
  vesk_sqlite::Connection other = file.connection();
  auto held = other.transaction();
  ASSERT_TRUE(held);
  ASSERT_TRUE(other.execute("UPDATE store_counters SET value = value + 0"));

  // insert_frame reads the next offset before it writes.
  const int refusals_before = vfs.write_lock_refusals();
  std::atomic<bool> done{false};
  std::optional<Result<vesk_types::FrameId>> inserted;
  std::thread writer([&] {
    inserted = store.insert_frame(
        archive::NewFrame{.segment_id = *segment, .captured_at_ms = 2, .display_id = *display, .src_width_px = 8,
                          .src_height_px = 8});
    done = true;
  });
  // Released only once the store has been refused the lock at least once.
  ASSERT_TRUE(vesk_testing::wait_until([&] { return vfs.write_lock_refusals() > refusals_before || done; }));
  EXPECT_GT(vfs.write_lock_refusals(), refusals_before) << "the insert never met the lock";
  ASSERT_TRUE(held->commit());
  writer.join();

  ASSERT_TRUE(inserted.has_value());
  ASSERT_TRUE(*inserted) << inserted->error().message();
  auto frames = other.one<std::int64_t>("SELECT count(*) FROM frames");
  ASSERT_TRUE(frames);
  EXPECT_EQ(**frames, 1);
}

}  // namespace
}  // namespace vesk_store::testing
