// The per-turn poll of lock state and input, against fake probes.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <mutex>
#include <optional>
#include <vector>

#include "vesk_base/log.h"
#include "vesk_capture/lifecycle_events.h"

namespace vesk_capture::events {
namespace {

using lifecycle::Event;
using K = Event::Kind;
using vesk_platform::idle::FakeInputIdle;
using vesk_platform::session_lock::FakeSessionLock;
using vesk_platform::session_lock::Session;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Each case sets the fake session and checks two readings: lock_state gives the tri-state answer,
// with nullopt when no login manager answers, while screen_is_locked folds both unknowns (no
// session, or a session that does not say) into unlocked.
TEST(LifecyclePoll, ScreenIsLockedFromTheSession) {
  FakeSessionLock lock;
  struct Case {
    std::optional<Session> session;
    std::optional<bool> state;
    bool locked;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, false},  // no login manager answers: unknown, counted as unlocked
      {Session{true}, true, true},
      {Session{false}, false, false},
      {Session{std::nullopt}, false, false},  // the session does not say: unlocked
  };
  // One fake serves every case, so each set must replace the previous session outright for the
  // cases to stay independent of their order.
  for (const Case& c : cases) {
    lock.set(c.session);
    EXPECT_EQ(lock_state(lock), c.state);
    EXPECT_EQ(screen_is_locked(lock), c.locked);
  }
}

TEST(LifecyclePoll, IdleMillisecondsSaturate) {
  EXPECT_EQ(idle_ms(0.0), 0);
  EXPECT_EQ(idle_ms(1.5), 1500);
  EXPECT_EQ(idle_ms(0.0009), 0);
  EXPECT_EQ(idle_ms(kNaN), 0);
  EXPECT_EQ(idle_ms(kInf), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(idle_ms(1e300), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(idle_ms(-kInf), std::numeric_limits<std::int64_t>::min());
}

// One poll turn: the lock state remembered from the last turn, what the fake session reports,
// seconds since the last input, the activity window in ms, the events expected in order, and the
// remembered state poll should leave.
struct Row {
  const char* what;
  bool remembered_locked;
  std::optional<Session> session;
  double idle_seconds;
  std::int64_t window_ms;
  std::vector<Event> events;
  bool locked_after;
};

// Every expected activity and tick carries kNow, so poll stamps its events with the time it is
// given rather than reading a clock.
constexpr std::int64_t kNow = 1'700'000'000'000;

class PollRows : public ::testing::TestWithParam<Row> {};

// poll updates `locked` in place, which is how the next turn tells a lock change from a steady
// state; a fresh once_flag per row keeps one row's warning from silencing another's.
TEST_P(PollRows, EventsInOrder) {
  const Row& row = GetParam();
  FakeSessionLock lock;
  lock.set(row.session);
  FakeInputIdle idle(row.idle_seconds);
  bool locked = row.remembered_locked;
  std::once_flag told;
  EXPECT_EQ(poll(Probes{lock, idle, told}, kNow, row.window_ms, locked), row.events) << row.what;
  EXPECT_EQ(locked, row.locked_after) << row.what;
}

// Expected order is always lock change, then activity, then tick. With a 2000 ms window, 1.999 s
// (1999 ms) and 2.0 s (2000 ms) count as input and 2.001 s does not, so the bound is inclusive.
// Zero and negative windows act as 1 ms: 0.001 s counts, 0.002 s does not. NaN idle becomes 0 ms
// and so counts.
const Row kRows[] = {
    {"unchanged lock and no recent input: only the tick", false, Session{false}, 30.0, 2000,
     {Event::tick(kNow)}, false},
    {"input within the window", false, Session{false}, 1.999, 2000, {Event::activity(kNow), Event::tick(kNow)}, false},
    {"input exactly the window ago", false, Session{false}, 2.0, 2000, {Event::activity(kNow), Event::tick(kNow)},
     false},
    {"input just before the window", false, Session{false}, 2.001, 2000, {Event::tick(kNow)}, false},
    {"a zero window still counts one millisecond", false, Session{false}, 0.001, 0,
     {Event::activity(kNow), Event::tick(kNow)}, false},
    {"a negative window still counts one millisecond", false, Session{false}, 0.002, -50, {Event::tick(kNow)}, false},
    {"unknown idle time counts as input", false, Session{false}, kNaN, 250,
     {Event::activity(kNow), Event::tick(kNow)}, false},
    {"lock comes first", false, Session{true}, 0.0, 250,
     {K::ScreenLocked, Event::activity(kNow), Event::tick(kNow)}, true},
    {"unlock", true, Session{false}, 60.0, 250, {K::ScreenUnlocked, Event::tick(kNow)}, false},
    {"still locked", true, Session{true}, 60.0, 250, {Event::tick(kNow)}, true},
    {"no login manager answering counts as unlocked", false, std::nullopt, 60.0, 250, {Event::tick(kNow)}, false},
    {"a login manager that stops answering unlocks", true, std::nullopt, 60.0, 250,
     {K::ScreenUnlocked, Event::tick(kNow)}, false},
};

INSTANTIATE_TEST_SUITE_P(Table, PollRows, ::testing::ValuesIn(kRows));

// Feeds poll's output into a real machine over three turns; Started and Stopped come from the
// test, since poll never produces them.
TEST(LifecyclePoll, DrivesTheMachineThroughLockAndIdle) {
  FakeSessionLock lock;
  FakeInputIdle idle(0.0);
  lifecycle::Lifecycle machine(60'000);
  machine.on(K::PermissionGranted);
  bool locked = false;
  std::once_flag told;
  std::vector<std::optional<lifecycle::Transition>> answers;
  // One turn polls once with a 500 ms window and keeps only the answers the machine actually
  // gives.
  auto turn = [&](std::int64_t now) {
    for (Event e : poll(Probes{lock, idle, told}, now, 500, locked)) {
      if (auto t = machine.on(e)) answers.push_back(t);
    }
  };
  turn(1000);  // input: start
  machine.on(K::Started);
  lock.set_locked(true);
  idle.set(5.0);
  // Idle is 5 s, past the 500 ms window, so this turn has no activity and the lock alone brings
  // the stop.
  turn(6000);  // lock: stop
  machine.on(K::Stopped);
  lock.set_locked(false);
  // Idle still reports 5 s and no activity event comes, so ScreenUnlocked by itself brings the
  // start.
  turn(6500);  // unlock clears lock and idle: start
  ASSERT_EQ(answers.size(), 3U);
  EXPECT_EQ(answers[0], lifecycle::Transition::start());
  EXPECT_EQ(answers[1], lifecycle::Transition::stop(lifecycle::Inhibitor::Locked));
  EXPECT_EQ(answers[2], lifecycle::Transition::start());
}

// Without a login manager capture starts as on any unlocked screen, and the log says once why a
// locked screen will not stop it.
TEST(LifecyclePoll, NoLoginManagerLetsCaptureRunAndIsSaidOnce) {
  FakeSessionLock lock;
  // The fake now answers no lock query, the case lock_state reports as nullopt.
  lock.set_no_session();
  FakeInputIdle idle(0.0);
  lifecycle::Lifecycle machine(60'000);
  machine.on(K::PermissionGranted);
  bool locked = false;
  // The same flag is passed to all five turns, which is what limits the warning to one record.
  std::once_flag told;
  vesk_base::log::Capture log;
  std::vector<lifecycle::Transition> answers;
  // Five turns at 1000 to 3000 ms, each with activity since idle is 0, yet only the first answers:
  // no Started is fed, so the later activity changes nothing.
  for (std::int64_t now = 1000; now <= 3000; now += 500) {
    for (Event e : poll(Probes{lock, idle, told}, now, 500, locked)) {
      if (auto t = machine.on(e)) answers.push_back(*t);
    }
  }
  EXPECT_EQ(answers, std::vector<lifecycle::Transition>{lifecycle::Transition::start()});
  EXPECT_TRUE(machine.inhibitors().empty());
  const auto records = log.records();
  ASSERT_EQ(records.size(), 1U);
  EXPECT_EQ(records[0].level, vesk_base::log::Level::warn);
  EXPECT_EQ(records[0].message,
            "lock detection unavailable: no login manager answers the lock query, so the screen counts as unlocked");

  // A login manager that answers says nothing.
  lock.set_locked(false);
  // A new flag here shows that the silence comes from the answering lock, not from a flag already
  // spent.
  std::once_flag fresh;
  vesk_base::log::Capture quiet;
  poll(Probes{lock, idle, fresh}, 3500, 500, locked);
  EXPECT_TRUE(quiet.records().empty());
}

}  // namespace
}  // namespace vesk_capture::events
