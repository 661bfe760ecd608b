// The client against a real socket server in a temporary HOME: the lines that arrive, the two
// lanes, none for every failure, and the watch stream with its retry.
#include <gtest/gtest.h>

#include <QMenu>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "qt_support.h"
#include "vesk_app/app_delegate.h"
#include "vesk_app/daemon_client.h"
#include "vesk_testing/fake_daemon.h"
#include "vesk_testing/temp_home.h"

namespace vesk_app {
namespace {

namespace proto = vesk_server::proto;
using vesk_app_test::pump_until;
using vesk_testing::FakeDaemon;
using namespace std::chrono_literals;

// Each test gets an offscreen Qt application for the completions and a temporary HOME. The
// long-path test shows that the client builds its socket path under HOME.
class DaemonClientTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(vesk_app_test::qt_app("offscreen"), nullptr); }
  vesk_testing::TempHome home;
  vesk_testing::ScopedEnv config{"XDG_CONFIG_HOME", std::nullopt};  // user defaults inside HOME
};

// An Ok with no fields, for handlers that only need to answer.
proto::Response ok() { return proto::Response::Ok{}; }

// Collects completions; each must run on the GUI thread.
struct Results {
  std::vector<std::optional<Reply>> replies;
  // Each call makes a new completion that appends to replies in the order completions run. It
  // captures this, so the Results must outlive every send it serves.
  DaemonClient::Completion add() {
    return [this](std::optional<Reply> r) {
      EXPECT_EQ(QThread::currentThread(), qApp->thread());
      replies.push_back(std::move(r));
    };
  }
};

// The handler answers Ok with "capturing" to every request, and the client hands that back as the
// reply's "state" member.
TEST_F(DaemonClientTest, SendsTheLineAndHandsBackTheReply) {
  FakeDaemon daemon([](const proto::Request&) { return proto::Response(proto::Response::Ok{"capturing"}); });
  DaemonClient client;
  Results results;
  // The question holds a quote, a backslash and a newline to check the JSON escaping.
  client.send(requests::ask("a \"quoted\" \\ question\n"), results.add());
  client.send(requests::set_capture(true, std::nullopt), results.add());
  ASSERT_TRUE(pump_until([&] { return results.replies.size() == 2; }));
  ASSERT_TRUE(results.replies[1]);
  EXPECT_EQ(string_member(*results.replies[1], "state"), "capturing");
  // The two sends may reach the daemon in either order, so each line is counted rather than
  // indexed.
  auto seen = daemon.requests();
  ASSERT_EQ(seen.size(), 2u);
  // The question arrives intact, escapes and all.
  EXPECT_TRUE(std::count(seen.begin(), seen.end(), R"({"op":"ask","question":"a \"quoted\" \\ question\n"})"));
  // set_capture(true, nullopt) is written as paused true with a null until_ms.
  EXPECT_TRUE(std::count(seen.begin(), seen.end(), R"({"op":"set_capture","paused":true,"until_ms":null})"));
}

// Three failures end in the same empty result: no daemon listening, an Error reply to a send, and
// an Error reply to needs_onboarding.
TEST_F(DaemonClientTest, EveryFailureIsNone) {
  Results results;
  {
    // This client lives in its own scope, so it is gone before the daemon starts listening.
    DaemonClient no_daemon;
    no_daemon.send(requests::status(), results.add());
    ASSERT_TRUE(pump_until([&] { return results.replies.size() == 1; }));
    EXPECT_FALSE(results.replies[0]);
  }
  FakeDaemon daemon([](const proto::Request&) { return proto::Response(proto::Response::Error{"no"}); });
  DaemonClient client;
  client.send(requests::status(), results.add());
  // The outer optional records that the callback ran; the inner one stays empty when the answer is
  // unknown.
  std::optional<std::optional<bool>> needs;
  client.needs_onboarding([&](std::optional<bool> n) { needs = n; });
  ASSERT_TRUE(pump_until([&] { return results.replies.size() == 2 && needs; }));
  EXPECT_FALSE(results.replies[1]);  // an error reply
  EXPECT_FALSE(needs->has_value());  // unknown, not false
}

// A 90-character directory under a temporary dir makes the socket path at least 104 bytes, too
// long for a Unix socket address on some platforms. Both lanes fail: the send completes empty, and
// the watch's first state is unreachable.
TEST_F(DaemonClientTest, SocketPathTooLongIsNone) {
  vesk_testing::TempDir deep;
  const std::string long_home = (deep.path() / std::string(90, 'h')).string();
  std::filesystem::create_directories(long_home);
  vesk_testing::ScopedEnv env("HOME", long_home);
  DaemonClient client;
  ASSERT_GE(client.path().string().size(), 104u);
  Results results;
  client.send(requests::status(), results.add());
  std::vector<CaptureState> states;
  client.watch([&](const CaptureState& s) { states.push_back(s); });
  ASSERT_TRUE(pump_until([&] { return results.replies.size() == 1 && !states.empty(); }));
  EXPECT_FALSE(results.replies[0]);
  EXPECT_FALSE(states[0].reachable);
}

// A question that waits for its answer never holds up the other requests.
TEST_F(DaemonClientTest, PendingQuestionDoesNotDelayStatus) {
  // Holds the question until opened; opens when dropped, so a failing test never hangs.
  struct Gate {
    std::mutex mutex;  // guards open
    std::condition_variable cv;
    bool open = false;
    // Blocks the daemon's handler thread until open is set. Release sets open under the lock
    // before notifying, so a waiter cannot miss it.
    void wait() {
      std::unique_lock lock(mutex);
      cv.wait(lock, [&] { return open; });
    }
    void release() {
      {
        std::lock_guard lock(mutex);
        open = true;
      }
      cv.notify_all();
    }
  };
  // Shared, so the handler and the opener hold the same gate.
  auto gate = std::make_shared<Gate>();
  FakeDaemon daemon([gate](const proto::Request& r) {
    // Only the ask blocks; the status requests are answered at once.
    if (r.is<proto::Request::Ask>()) gate->wait();
    return ok();
  });
  // The opener is declared after the daemon, so it is destroyed first. It frees a blocked handler
  // before the daemon goes away, even when an ASSERT returns early.
  struct Opener {
    std::shared_ptr<Gate> gate;
    ~Opener() { gate->release(); }
  } opener{gate};
  DaemonClient client;
  Results asked, status;
  client.send(requests::ask("slow"), asked.add());
  // The statuses are sent only once the ask has reached the daemon, so they must overtake a
  // request already being answered.
  ASSERT_TRUE(vesk_testing::wait_until([&] { return daemon.requests().size() == 1; }));
  client.send(requests::status(), status.add());
  client.send(requests::status(), status.add());
  ASSERT_TRUE(pump_until([&] { return status.replies.size() == 2; }));
  // Both statuses have completed while the question is still held.
  EXPECT_TRUE(asked.replies.empty());
  gate->release();
  ASSERT_TRUE(pump_until([&] { return asked.replies.size() == 1; }));
  EXPECT_TRUE(asked.replies[0]);
}

// With the asks timing at 300 ms, a status the daemon never answers completes empty instead of
// waiting.
TEST_F(DaemonClientTest, NoAnswerWithinTheTimeOutIsNone) {
  // Atomic because the daemon's handler thread polls it.
  std::atomic<bool> release = false;
  FakeDaemon daemon([&](const proto::Request&) {
    vesk_testing::wait_until([&] { return release.load(); });
    return ok();
  });
  DaemonClient client(ClientTimings{.asks = 300ms});
  Results results;
  client.send(requests::status(), results.add());
  ASSERT_TRUE(pump_until([&] { return results.replies.size() == 1; }));
  EXPECT_FALSE(results.replies[0]);
  // Frees the blocked handler so the daemon can shut down.
  release = true;
}

// Without a daemon the watch reports unreachable and tries again; two such reports take at least
// 1900 ms. Once a daemon listens, the watch reconnects by itself. It turns the greeting into its
// first reachable state and then follows each published capture event.
TEST_F(DaemonClientTest, WatchFollowsEventsAndRetries) {
  std::vector<CaptureState> states;
  auto unreachable_count = [&] {
    return std::count(states.begin(), states.end(), CaptureState::unreachable());
  };
  DaemonClient client;
  client.watch([&](const CaptureState& s) { states.push_back(s); });
  // No daemon: unreachable, again after the retry interval.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(pump_until([&] { return unreachable_count() >= 2; }));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 1900ms);

  FakeDaemon daemon([](const proto::Request&) { return ok(); });
  daemon.set_watch_greeting(proto::Response(proto::Response::Capture{true, 2, "subscribed", true}));
  ASSERT_TRUE(pump_until([&] { return !states.empty() && states.back().reachable; }));
  EXPECT_EQ(states.back(), (CaptureState{true, true, 2, "subscribed"}));
  // publish is retried under pump_until, letting the client's events run between tries, until it
  // returns 1.
  ASSERT_TRUE(pump_until([&] { return daemon.publish(proto::Response::Capture{false, 0, "paused", true}) == 1; }));
  ASSERT_TRUE(pump_until([&] { return !states.back().capturing; }));
  EXPECT_EQ(states.back(), (CaptureState{true, false, 0, "paused"}));
}

// Only a "capture" kind that has capturing becomes a state, and the field left out of the reply
// reads as 0. A missing capturing, another kind or a non-object gives nothing.
TEST(CaptureEventTest, ReadsOnlyCaptureEvents) {
  EXPECT_EQ(capture_event(R"({"kind":"capture","capturing":true,"reason":"r"})"), (CaptureState{true, true, 0, "r"}));
  EXPECT_FALSE(capture_event(R"({"kind":"capture","displays":1})"));  // no "capturing"
  EXPECT_FALSE(capture_event(R"({"kind":"status","capturing":true})"));
  EXPECT_FALSE(capture_event(R"([1])"));
}

// The menu rows after an opening, from a scripted status reply.
TEST_F(DaemonClientTest, MenuShowsScriptedStatus) {
  proto::Response::Status status;
  status.pixel_bytes = 851864780;
  status.db_bytes = -1;
  status.capture_paused = true;
  status.injection_enabled = true;
  status.injections_today = 3;
  status.onboarded = false;
  status.tiers = {{"answers", true, false}, {"relations", false, true}};
  FakeDaemon daemon([&](const proto::Request& r) -> proto::Response {
    if (r.is<proto::Request::Status>()) return status;
    if (r.is<proto::Request::Proposals>()) return proto::Response::Proposals{};
    return ok();
  });
  Dialogs dialogs;
  std::vector<QString> confirmations;
  // Every confirmation is recorded and then cancelled.
  dialogs.confirm = [&](const QString& title, const QString&) {
    confirmations.push_back(title);
    return false;
  };
  AppDelegate app({}, dialogs, [](const QString&, const QStringList&) { return true; });
  app.launch({.register_service = false, .grab_hotkey = false});
  app.menu_will_open();
  // The menu fills in only after the status reply arrives, so the test waits for a row that
  // depends on it.
  ASSERT_TRUE(pump_until([&] { return app.action("injection")->text().startsWith("Turn injection off"); }));
  EXPECT_EQ(app.action("disk")->text(), "Pixels      812.4 / 5120 MB");
  EXPECT_EQ(app.action("database")->text(), "Database    unavailable (could not read the file)");
  EXPECT_EQ(app.action("capture")->text(), "Resume recording");
  EXPECT_EQ(app.action("injection")->text(), "Turn injection off  \u00B7  on, 3 today");
  EXPECT_EQ(app.action("tier:answers")->text(), "Answers   unavailable");
  EXPECT_EQ(app.action("tier:relations")->text(), "Screen text   off");
  EXPECT_EQ(app.action("tier:profile")->text(), "Profile   unknown");
  EXPECT_TRUE(app.action("setup")->isVisible());
  // In a QAction text, "&&" stands for one literal ampersand.
  EXPECT_EQ(app.action("review_setup")->text(), "Review setup && permissions\u2026");

  // Cancelling a tier's confirmation sends nothing.
  const auto before = daemon.requests().size();
  app.toggle_tier("relations");
  EXPECT_EQ(confirmations, std::vector<QString>{"Send raw screen text to a model?"});
  // Switching a tier off asks nothing and sends set_tier.
  app.toggle_tier("answers");
  EXPECT_EQ(confirmations.size(), 1u);
  ASSERT_TRUE(pump_until([&] { return app.action("tier:answers")->text() == "Answers   off"; }));
  auto seen = daemon.requests();
  // Only the set_tier from answers has arrived since the count was taken.
  EXPECT_EQ(seen.size(), before + 1);
  EXPECT_EQ(seen.back(), R"({"op":"set_tier","name":"answers","enabled":false})");

  // The capture switch sends the opposite of the known pause.
  app.toggle_capture();
  ASSERT_TRUE(pump_until([&] { return app.action("capture")->text() == "Pause recording"; }));
  EXPECT_EQ(daemon.requests().back(), R"({"op":"set_capture","paused":false,"until_ms":null})");
}

// Twelve default proposals are enough for the count. The badge shows in pending_proposals, in the
// tooltip and in the inbox row. The greeting's capturing false gives "not recording" in both the
// tooltip and the state row.
TEST_F(DaemonClientTest, ProposalBadgeFollowsTheCount) {
  proto::Response::Proposals proposals;
  proposals.proposals.resize(12);
  FakeDaemon daemon([&](const proto::Request& r) -> proto::Response {
    if (r.is<proto::Request::Proposals>()) return proposals;
    return ok();
  });
  daemon.set_watch_greeting(proto::Response(proto::Response::Capture{false, 1, "", true}));
  AppDelegate app({}, {}, [](const QString&, const QStringList&) { return true; });
  app.launch({.register_service = false, .grab_hotkey = false});
  ASSERT_TRUE(pump_until([&] { return app.pending_proposals() == 12; }));
  EXPECT_EQ(app.tooltip(), "Vesk is not recording \u00B7 12 waiting on you");
  EXPECT_EQ(app.action("inbox")->text(), "What it knows about you  (12)");
  EXPECT_EQ(app.action("state")->text(), "Not recording");
}

}  // namespace
}  // namespace vesk_app
