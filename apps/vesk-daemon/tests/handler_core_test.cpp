// The request handler's own answers and the write queue, over the real socket.
#include <gtest/gtest.h>

#include <thread>

#include "handler_fixture.h"
#include "vesk_engine_store/package.h"
#include "vesk_proto/replies_status.h"

namespace vesk_daemon::testing {
namespace {

using namespace std::chrono_literals;
using vesk_testing::wait_until;

// Records each write it is given (by its place in the write table) and answers ok naming it.
class RecordingWrites final : public LoopSteps {
 public:
  Response run_write(Daemon&, WriteOp op) override {
    std::lock_guard lock(mutex_);
    const auto index = op.index();
    seen_.push_back(index);
    if (during_first && seen_.size() == 1) during_first();
    return Response::ok("write " + std::to_string(seen_.size()));
  }
  std::vector<std::size_t> seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  // Runs inside the first write, as a request arriving while it executes.
  std::function<void()> during_first;

 private:
  // Guards `seen_`: the loop thread records while the test reads.
  mutable std::mutex mutex_;
  std::vector<std::size_t> seen_;
};

constexpr std::size_t kSetCapture = 8;
constexpr std::size_t kSetTier = 11;
constexpr std::size_t kDedupe = 26;

class WriteQueueTest : public HandlerTest {
 protected:
  std::unique_ptr<LoopSteps> make_steps() override {
    auto steps = std::make_unique<RecordingWrites>();
    writes_ = steps.get();
    return steps;
  }
  std::chrono::milliseconds write_wait() const override { return 500ms; }

  std::size_t queued() { return daemon_->write_rx.len(); }

  RecordingWrites* writes_ = nullptr;
};

TEST_F(WriteQueueTest, WritesAreExecutedOnTheLoopInArrivalOrderAndAnswered) {
  hold_writes();
  // Each request is sent once the one before it is queued, so the order of arrival is known.
  std::vector<std::thread> clients;
  std::vector<Response> replies(3);
  const std::vector<Request> requests = {Request::SetTier{"profile", true}, Request::SetCapture{true, std::nullopt},
                                         Request::Dedupe{false}};
  for (std::size_t i = 0; i < requests.size(); ++i) {
    clients.emplace_back([&, i] {
      replies[i] = vesk_server::request(socket_path_, requests[i], 30s).value_or(Response::error("no reply"));
    });
    ASSERT_TRUE(wait_until([&] { return queued() == i + 1; }));
  }
  release_writes();
  for (auto& client : clients) client.join();
  // A time-out may answer a client first on a slow machine; the order of execution is what counts.
  EXPECT_EQ(writes_->seen(), (std::vector<std::size_t>{kSetTier, kSetCapture, kDedupe}));
  for (std::size_t i = 0; i < replies.size(); ++i) {
    if (error_text(replies[i]).empty()) {
      EXPECT_EQ(replies[i], Response::ok("write " + std::to_string(i + 1)));
    }
  }
}

TEST_F(WriteQueueTest, AWriteQueuedWhileTheBatchRunsWaitsForTheNextCall) {
  hold_writes();
  // Three jobs wait before the call; the fourth arrives while the first runs.
  std::thread first([&] { (void)send(Request::SetTier{"relations", false}); });
  ASSERT_TRUE(wait_until([&] { return queued() == 1; }));
  std::thread second([&] { (void)send(Request::SetCapture{false, std::nullopt}); });
  ASSERT_TRUE(wait_until([&] { return queued() == 2; }));
  std::thread third([&] { (void)send(Request::Dedupe{false}); });
  ASSERT_TRUE(wait_until([&] { return queued() == 3; }));
  std::thread fourth;
  writes_->during_first = [&] {
    fourth = std::thread([&] { (void)send(Request::Dedupe{true}); });
    ASSERT_TRUE(wait_until([&] { return queued() == 1; }));
  };
  const auto after_one_call = on_loop([&](Daemon& daemon) {
    daemon.serve_writes();
    return writes_->seen();
  });
  EXPECT_EQ(after_one_call, (std::vector<std::size_t>{kSetTier, kSetCapture, kDedupe}));
  EXPECT_EQ(queued(), 1u);
  release_writes();
  ASSERT_TRUE(wait_until([&] { return writes_->seen().size() == 4; }));
  for (auto* t : {&first, &second, &third, &fourth}) t->join();
}

TEST_F(WriteQueueTest, AWriteTheLoopDoesNotTakeInTimeIsAnsweredSoAndStillCarriedOut) {
  hold_writes();
  const auto reply = send(Request::SetCapture{true, std::nullopt});
  EXPECT_EQ(error_text(reply), "vesk did not answer in time. It may still be running — check before repeating this.");
  EXPECT_TRUE(writes_->seen().empty());
  release_writes();
  ASSERT_TRUE(wait_until([&] { return writes_->seen() == std::vector<std::size_t>{kSetCapture}; }));
}

TEST_F(WriteQueueTest, AWriteFromAnUntrustedPeerNeverReachesTheQueue) {
  check_->trusted = false;
  const auto reply = send(Request::SetTier{"profile", true});
  EXPECT_TRUE(reply.is<Response::Error>()) << reply.debug();
  // A read is still served to the same peer, and by then any write would have been queued.
  EXPECT_TRUE(send(Request::AppBlocks{}).is<Response::AppBlocks>());
  EXPECT_EQ(queued(), 0u);
  EXPECT_TRUE(writes_->seen().empty());
}

class HandlerCoreTest : public HandlerTest {};

TEST_F(HandlerCoreTest, WatchAnswersTheCaptureStateFirstThenEveryPushedChange) {
  shared_->capture.capturing = true;
  shared_->capture.live_displays = 2;
  auto client = connect();
  client.send("{\"op\":\"watch\"}\n");
  auto first = client.line();
  ASSERT_TRUE(first);
  auto subscribed = Response::deserialize(*first);
  ASSERT_TRUE(subscribed);
  const auto* capture = subscribed->get_if<Response::Capture>();
  ASSERT_NE(capture, nullptr) << *first;
  EXPECT_TRUE(capture->capturing);
  EXPECT_EQ(capture->displays, 2u);
  EXPECT_EQ(capture->reason, "subscribed");

  // The main loop pushes a change to every registered watcher.
  ASSERT_TRUE(wait_until([&] { return shared_->watchers.lock().value()->size() == 1; }));
  Response::Capture stopped{false, 0, "screen locked", true};
  for (auto& watcher : **shared_->watchers.lock()) EXPECT_TRUE(watcher.send(Response(stopped)));
  auto pushed = client.line();
  ASSERT_TRUE(pushed);
  EXPECT_EQ(Response::deserialize(*pushed).value(), Response(stopped));
}

TEST_F(HandlerCoreTest, RouteDeliveryAppliesTheRuleAndStoresNothing) {
  struct Case {
    Request::RouteDelivery request;
    std::string route;
    std::string reason;
  };
  Request::RouteDelivery deliverable;
  deliverable.relevance_millis = 900;
  deliverable.minimum_relevance_millis = 500;
  deliverable.policy_available = deliverable.policy_allows = deliverable.fresh = deliverable.within_budget = true;
  deliverable.agent_can_act = true;
  auto low = deliverable;
  low.relevance_millis = 499;
  auto no_policy = deliverable;
  no_policy.policy_available = false;
  const std::vector<Case> cases = {
      {deliverable, "agent", "delivered_agent"},
      {low, "hold", "held_low_relevance"},
      {no_policy, "unavailable", "unavailable_policy"},
  };
  for (const auto& c : cases) {
    const auto reply = send(c.request);
    EXPECT_EQ(reply, Response(Response::DeliveryDecision{c.route, c.reason})) << reply.debug();
    EXPECT_EQ(send(c.request), reply);
  }
  EXPECT_TRUE(send(Request::RecentDeliveries{}).get_if<Response::RecentDeliveries>()->deliveries.empty());
}

TEST_F(HandlerCoreTest, ExclusionListsShowTheUsersOwnRulesOfEachKind) {
  on_loop([](Daemon& daemon) {
    EXPECT_TRUE(daemon.store.add_user_block("org.example.Chat", 1));
    EXPECT_TRUE(daemon.store.add_user_website_block("bank.example", 1));
    EXPECT_TRUE(daemon.store.add_user_window_title_block("private", 1));
    return 0;
  });
  const auto apps = send(Request::AppBlocks{});
  ASSERT_TRUE(apps.is<Response::AppBlocks>()) << apps.debug();
  ASSERT_EQ(apps.get_if<Response::AppBlocks>()->rules.size(), 1u);
  EXPECT_EQ(apps.get_if<Response::AppBlocks>()->rules[0].bundle_id, "org.example.Chat");
  const auto sites = send(Request::WebsiteBlocks{});
  ASSERT_EQ(sites.get_if<Response::WebsiteBlocks>()->rules.size(), 1u);
  EXPECT_EQ(sites.get_if<Response::WebsiteBlocks>()->rules[0].host, "bank.example");
  const auto titles = send(Request::WindowTitleBlocks{});
  ASSERT_EQ(titles.get_if<Response::WindowTitleBlocks>()->rules.size(), 1u);
  EXPECT_EQ(titles.get_if<Response::WindowTitleBlocks>()->rules[0].phrase, "private");
}

// Records `count` packages, each delivered once, a minute apart.
void record_packages(vesk_engine_store::EngineStore& engine, int count) {
  for (int i = 0; i < count; ++i) {
    vesk_engine_store::PackageManifest manifest;
    manifest.package_id = "pkg-" + std::to_string(i);
    manifest.scope_key_hash = "scope";
    manifest.compiler_version = "c1";
    manifest.policy_version = "p1";
    manifest.created_at_ms = 1000 + i * 60'000;
    manifest.token_cost = 100 + static_cast<std::size_t>(i);
    manifest.node_ids = {1, 2};
    manifest.omissions = {{"budget", 3}};
    const vesk_engine_store::PackageDelivery delivery{false, 0, manifest.created_at_ms + 5};
    const std::int64_t transitions[] = {40 + i};
    ASSERT_TRUE(engine.record_package_delivery_with_transitions(manifest, delivery, transitions));
  }
}

TEST_F(HandlerCoreTest, RecentDeliveriesAreNewestFirstAndTwentyWithoutALimit) {
  record_packages(**shared_->engine.lock(), 25);
  for (const std::uint64_t limit : {0, 20}) {
    const auto reply = send(Request::RecentDeliveries{limit});
    const auto* recent = reply.get_if<Response::RecentDeliveries>();
    ASSERT_NE(recent, nullptr) << reply.debug();
    ASSERT_EQ(recent->deliveries.size(), 20u);
    EXPECT_EQ(recent->deliveries.front(),
              (vesk_server::proto::DeliveryRow{"pkg-24", "agent", 1000 + 24 * 60'000 + 5, 0, 124, 2, 3}));
  }
  EXPECT_EQ(send(Request::RecentDeliveries{3}).get_if<Response::RecentDeliveries>()->deliveries.size(), 3u);
}

TEST_F(HandlerCoreTest, ADeliveredPackageIsShownWithItsOutcomes) {
  record_packages(**shared_->engine.lock(), 1);
  on_loop([](Daemon& daemon) {
    EXPECT_TRUE(daemon.store.record_delivery_outcome("pkg-0", std::nullopt, "human", "opened", 7000));
    return 0;
  });
  const auto reply = send(Request::InspectContextPackage{"pkg-0"});
  const auto* package = reply.get_if<Response::ContextPackage>();
  ASSERT_NE(package, nullptr) << reply.debug();
  EXPECT_EQ(package->scope_key_hash, "scope");
  EXPECT_EQ(package->node_ids, (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(package->transition_ids, (std::vector<std::int64_t>{40}));
  EXPECT_EQ(package->omissions, (std::vector<std::pair<std::string, std::uint64_t>>{{"budget", 3}}));
  EXPECT_EQ(package->deliveries,
            (std::vector<std::tuple<std::string, std::int64_t, std::int64_t>>{{"agent", 0, 1005}}));
  EXPECT_EQ(package->outcomes,
            (std::vector<std::tuple<std::string, std::string, std::int64_t>>{{"human", "opened", 7000}}));
  EXPECT_EQ(error_text(send(Request::InspectContextPackage{"pkg-9"})), "no such delivered context package");
}

}  // namespace
}  // namespace vesk_daemon::testing
