// status over the socket: the shared flags and counters, what is stored, pauses, pixel retention,
// tiers and the injections of the local day.
#include <gtest/gtest.h>

#include <ctime>

#include "reads_seed.h"
#include "socket/reads/local_day.h"
#include "vesk_engine_store/package.h"
#include "vesk_proto/replies_status.h"
#include "vesk_testing/scoped_env.h"

namespace vesk_daemon::testing {
namespace {

using vesk_server::proto::TierState;

constexpr std::int64_t kRetention = 2'592'000'000;
constexpr std::int64_t kHour = 3'600'000;

// The process's time zone for the length of a test; the C library reads TZ again at once.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(std::string_view zone) : env_(std::in_place, "TZ", zone) { tzset(); }
  ~ScopedTimeZone() {
    env_.reset();
    tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<vesk_testing::ScopedEnv> env_;
};

class StatusTest : public ReadsTest {
 protected:
  Response::Status status() {
    const auto reply = send(Request::Status{});
    const auto* status = reply.get_if<Response::Status>();
    EXPECT_NE(status, nullptr) << reply.debug();
    return status ? *status : Response::Status{};
  }

  // One package handed to the agent (or the user) at `at_ms`, as the delivery record files it.
  void delivered(bool human, std::int64_t at_ms) {
    vesk_engine_store::PackageManifest manifest;
    manifest.package_id = "package-" + std::to_string(++packages_);
    manifest.scope_key_hash = "scope";
    manifest.compiler_version = "test";
    manifest.policy_version = "test";
    manifest.created_at_ms = at_ms;
    auto engine = shared_->engine.lock();
    ASSERT_TRUE(engine);
    auto recorded = (*engine)->record_package_delivery_with_transitions(
        manifest, {.human = human, .route_reason = human ? 13 : 12, .delivered_at_ms = at_ms}, {});
    ASSERT_TRUE(recorded) << recorded.error().message();
  }

  int packages_ = 0;
};

TEST_F(StatusTest, ReportsTheSharedFlagsCountersAndWhatIsStored) {
  const std::int64_t now = vesk_daemon::now_ms();
  const std::int64_t old_capture = now - kRetention - kHour;
  seed([&](Seed& s) {
    s.frame(old_capture, kEditor, "seg-1/old.heic", 100);
    s.frame(now - kHour, kEditor, "seg-1/new.heic", 50);
    s.frame(now - kHour, kEditor);  // no image
    const NodeId keep = s.node("repo", "alpha");
    const NodeId absorbed = s.node("repo", "alpha-dup");
    s.node("task", "beta");
    s.merge(keep, absorbed);
    s.config("onboarding.completed_at_ms", "1");
    s.config("relations.enabled", "false");
    s.config("injection.enabled", "false");
  });
  shared_->capture.capturing = true;
  shared_->capture.inhibitor_bits = 0xff;
  shared_->tier_ready.embeddings = true;
  shared_->tier_ready.relations = true;
  shared_->injections.over_budget = 3;
  shared_->injections.worst_ms = 75;

  const auto s = status();
  EXPECT_TRUE(s.capturing);
  EXPECT_TRUE(s.onboarded);
  EXPECT_EQ(s.displays, 1u);
  EXPECT_EQ(s.frames, 3);
  EXPECT_EQ(s.nodes, 2);
  EXPECT_EQ(s.pixel_bytes, 150);
  EXPECT_GT(s.db_bytes, 0);
  EXPECT_EQ(s.inhibitors, (std::vector<std::string>{"waiting for setup", "no screen-recording permission",
                                                    "the last start failed; retrying", "paused by user",
                                                    "system asleep", "display asleep", "locked", "idle"}));
  EXPECT_EQ(s.retention_days, 30);
  EXPECT_EQ(s.next_pixel_expiry_ms, old_capture + kRetention);
  EXPECT_EQ(s.expired_pixel_frames, 1);
  EXPECT_EQ(s.expired_pixel_bytes, 100);
  EXPECT_FALSE(s.injection_enabled);
  EXPECT_EQ(s.injections_over_budget, 3u);
  EXPECT_EQ(s.injection_worst_ms, 75u);
  EXPECT_EQ(s.tiers, (std::vector<TierState>{{"answers", true, false},
                                             {"embeddings", true, true},
                                             {"relations", false, true},
                                             {"profile", true, false}}));
  // The policy's defaults when nothing is stored.
  EXPECT_TRUE(s.interjections_enabled);
  EXPECT_EQ(s.interjections_daily_limit, 2);
  EXPECT_EQ(s.interjections_retry_minutes, 60);
}

TEST_F(StatusTest, AnEmptyArchiveHasNoExpiryAndNothingExpired) {
  const auto s = status();
  EXPECT_FALSE(s.capturing);
  EXPECT_FALSE(s.onboarded);
  EXPECT_TRUE(s.inhibitors.empty());
  EXPECT_EQ(s.next_pixel_expiry_ms, std::nullopt);
  EXPECT_EQ(s.expired_pixel_frames, 0);
  EXPECT_EQ(s.expired_pixel_bytes, 0);
  EXPECT_EQ(s.frames, 0);
  EXPECT_TRUE(s.injection_enabled);
}

TEST_F(StatusTest, PausesAreReportedOnlyWhileTheyLast) {
  const std::int64_t later = vesk_daemon::now_ms() + 10 * kHour;
  const std::int64_t earlier = vesk_daemon::now_ms() - kHour;
  struct Case {
    std::optional<std::string> stored;
    bool paused;
    std::optional<std::int64_t> until;
  };
  const Case capture_cases[] = {
      {std::nullopt, false, std::nullopt},
      {"off", false, std::nullopt},
      {"indefinite", true, std::nullopt},
      {std::to_string(later), true, later},
      {"+" + std::to_string(later), true, later},
      {std::to_string(earlier), false, std::nullopt},
      {std::to_string(later) + "x", false, std::nullopt},
      {"", false, std::nullopt},
  };
  for (const auto& c : capture_cases) {
    if (c.stored) seed([&](Seed& s) { s.config("capture.paused", *c.stored); });
    const auto s = status();
    EXPECT_EQ(s.capture_paused, c.paused) << "capture.paused = " << c.stored.value_or("(absent)");
    EXPECT_EQ(s.capture_paused_until_ms, c.until) << "capture.paused = " << c.stored.value_or("(absent)");
  }
  const Case injection_cases[] = {
      {"", false, std::nullopt},
      {std::to_string(earlier), false, std::nullopt},
      {std::to_string(later), false, later},
      {"soon", false, std::nullopt},
  };
  for (const auto& c : injection_cases) {
    seed([&](Seed& s) { s.config("injection.paused_until_ms", *c.stored); });
    EXPECT_EQ(status().injection_paused_until_ms, c.until) << "injection.paused_until_ms = " << *c.stored;
  }
}

TEST_F(StatusTest, TheStoredInterjectionPolicyIsReported) {
  seed([&](Seed& s) {
    s.config("delivery.human.enabled", "false");
    s.config("delivery.human.daily_limit", "5");
    s.config("delivery.hold.retry_minutes", "15");
    s.config("delivery.human.reopened", "false");
    s.config("delivery.human.quiet_start_hour", "22");
    s.config("delivery.human.quiet_end_hour", "7");
  });
  const auto s = status();
  EXPECT_FALSE(s.interjections_enabled);
  EXPECT_EQ(s.interjections_daily_limit, 5);
  EXPECT_EQ(s.interjections_retry_minutes, 15);
  EXPECT_FALSE(s.interjections_reopened);
  EXPECT_EQ(s.interjections_quiet_start_hour, 22);
  EXPECT_EQ(s.interjections_quiet_end_hour, 7);
}

TEST_F(StatusTest, InjectionsTodayCountsTheAgentDeliveriesOfTheLocalDay) {
  const ScopedTimeZone zone("JST-9");
  const std::int64_t now = vesk_daemon::now_ms();
  delivered(false, now);
  delivered(false, now - 24 * kHour - 1);  // yesterday, local time (no daylight saving in this zone)
  delivered(true, now);                    // to the user, not an injection
  // The counter of contexts served since start says nothing about the day.
  shared_->injections.served = 7;
  EXPECT_EQ(status().injections_today, 1u);
}

TEST(LocalDayTest, TheDayFollowsTheLocalTimeZoneAndItsClockChanges) {
  struct Case {
    const char* zone;
    std::int64_t now_ms;
    std::int64_t start_ms;
    std::int64_t length_ms;
  };
  // 2023-11-14 22:13:20 UTC is already the 15th in Tokyo; 2023-11-05 in New York has 25 hours.
  const Case cases[] = {
      {"UTC0", 1'700'000'000'000, 1'699'920'000'000, 24 * kHour},
      {"JST-9", 1'700'000'000'000, 1'699'974'000'000, 24 * kHour},
      {"EST5EDT,M3.2.0,M11.1.0", 1'699'200'000'000, 1'699'156'800'000, 25 * kHour},
      {"EST5EDT,M3.2.0,M11.1.0", 1'699'156'800'000, 1'699'156'800'000, 25 * kHour},
  };
  for (const Case& c : cases) {
    const ScopedTimeZone zone(c.zone);
    const auto day = socket::reads::local_day_of(c.now_ms);
    EXPECT_EQ(day.start_ms, c.start_ms) << c.zone << " at " << c.now_ms;
    EXPECT_EQ(day.end_ms - day.start_ms, c.length_ms) << c.zone << " at " << c.now_ms;
  }
}

}  // namespace
}  // namespace vesk_daemon::testing
