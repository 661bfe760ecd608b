// Start-up pieces on their own: the run length, a kept capture pause, the lock text, and the
// locks against another holder.
#include <fcntl.h>
#include <sys/file.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "startup/instance_locks.h"
#include "startup/restored_pause.h"
#include "startup/run_length.h"
#include "vesk_base/unique_fd.h"
#include "vesk_testing/temp_dir.h"

namespace vesk_daemon {
namespace {

TEST(RunLength, OnlyAWholeNumberOfSecondsMakesATimedRun) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::uint64_t> seconds;
    std::string suffix;
  };
  const std::vector<Case> cases = {
      {{}, std::nullopt, " until killed"},         {{"30"}, 30, " for 30s"},
      {{"+30"}, 30, " for 30s"},                   {{"0"}, 0, " for 0s"},
      {{"-5"}, std::nullopt, " until killed"},      {{"abc"}, std::nullopt, " until killed"},
      {{"Doctor"}, std::nullopt, " until killed"},  {{"30s"}, std::nullopt, " until killed"},
      {{"18446744073709551616"}, std::nullopt, " until killed"},
      {{"7", "extra"}, 7, " for 7s"},
  };
  for (const auto& c : cases) {
    const auto seconds = run_length_seconds(c.args);
    EXPECT_EQ(seconds, c.seconds) << ::testing::PrintToString(c.args);
    EXPECT_EQ(run_length_suffix(seconds), c.suffix) << ::testing::PrintToString(c.args);
  }
}

TEST(RunLength, ADeadlineBeyondTheClockIsTheClocksLastInstant) {
  const auto now = std::chrono::steady_clock::now();
  EXPECT_EQ(run_deadline(now, 30), now + std::chrono::seconds(30));
  EXPECT_EQ(run_deadline(now, UINT64_MAX), std::chrono::steady_clock::time_point::max());
}

TEST(RestoredPause, OnlyAnIndefinitePauseOrAFutureEndIsKept) {
  const std::int64_t now = 1'000'000;
  struct Case {
    std::optional<std::string_view> stored;
    std::optional<std::string> line;
  };
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt},
      {"off", std::nullopt},
      {"indefinite", "capture is paused (indefinitely) \u2014 restored from the last session"},
      {"Indefinite", std::nullopt},
      {"1000001", "capture is paused until 1000001 \u2014 restored from the last session"},
      {"+1000001", "capture is paused until +1000001 \u2014 restored from the last session"},
      {"1000000", std::nullopt},
      {"999", std::nullopt},
      {"", std::nullopt},
      {" 1000001", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(restored_pause_line(c.stored, now), c.line) << (c.stored ? *c.stored : "<none>");
  }
}

TEST(InstanceLocks, BothLocksAreTakenAndHeldUntilReleased) {
  vesk_testing::TempDir state;
  {
    auto held = take_instance_locks(state.path());
    ASSERT_TRUE(held) << held.error().text();
    EXPECT_EQ(held->size(), 2u);
    auto second = take_instance_locks(state.path());
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().text(), lock_held_text(state / "veskd.lock", "com.vesk.veskd"));
  }
  // Released with their owner: a later start takes them again.
  EXPECT_TRUE(take_instance_locks(state.path()));
}

TEST(InstanceLocks, AnExistingLockFileIsNeverTruncated) {
  vesk_testing::TempDir state;
  { std::ofstream(state / "veskd.lock") << "12345"; }
  ASSERT_TRUE(take_instance_locks(state.path()));
  EXPECT_EQ(std::filesystem::file_size(state / "veskd.lock"), 5u);
}

TEST(InstanceLocks, TheRefusalNamesTheLockFileAndTheUnitThatStopsTheOtherDaemon) {
  EXPECT_EQ(lock_held_text("/h/state/qivd.lock", "com.qiv.qivd"),
            "another veskd is already running (lock held on /h/state/qivd.lock).\n"
            "Two writers would corrupt the ranking cache and drop frames; refusing to start.\n"
            "Stop the other one with: systemctl --user stop com.qiv.qivd.service");
}

}  // namespace
}  // namespace vesk_daemon
