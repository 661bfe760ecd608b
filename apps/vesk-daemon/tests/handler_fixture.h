// The daemon's request handler on the real control socket in a temporary HOME, over real stores,
// with a thread standing in for the main loop: it executes the queued writes on the daemon record
// (the only writer) and whatever the test asks to run there.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "vesk_daemon/daemon.h"
#include "vesk_daemon/loop_clock.h"
#include "vesk_daemon/loop_steps.h"
#include "vesk_daemon/shared_state.h"
#include "vesk_daemon/socket_answerer.h"
#include "vesk_engine_store/engine_store.h"
#include "vesk_platform/keychain_fake.h"
#include "vesk_platform/peer.h"
#include "vesk_server/client.h"
#include "vesk_server/server.h"
#include "vesk_server/socket_path.h"
#include "vesk_store/blocklist/blocklist.h"
#include "vesk_store/key.h"
#include "vesk_store/store.h"
#include "vesk_testing/raw_client.h"
#include "vesk_testing/temp_home.h"
#include "vesk_testing/wait.h"

namespace vesk_daemon::testing {

using vesk_server::proto::Request;
using vesk_server::proto::Response;

// A wall clock the test sets; the steady clock is the real one.
class SettableClock final : public LoopClock {
 public:
  static constexpr std::int64_t kWallStart = 1'765'000'000'000;

  Instant monotonic() override { return std::chrono::steady_clock::now(); }
  std::int64_t wall_ms() override { return wall_ms_.load(); }
  std::expected<WriteJob, vesk_base::channel::RecvTimeoutError> wait_for_write(
      WriteReceiver& queue, std::chrono::milliseconds limit) override {
    return queue.recv_timeout(limit);
  }
  void sleep(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }

  void set_wall_ms(std::int64_t ms) { wall_ms_.store(ms); }
  void advance(std::chrono::milliseconds by) { wall_ms_.fetch_add(by.count()); }

 private:
  std::atomic<std::int64_t> wall_ms_{kWallStart};
};

// A code check the test switches between a trusted and an untrusted peer.
class SwitchableCheck final : public vesk_platform::peer::CodeCheck {
 public:
  std::expected<bool, vesk_base::IoError> is_trusted_code(int) const override { return trusted.load(); }
  std::atomic<bool> trusted{true};
};

class HandlerTest : public ::testing::Test {
 protected:
  // Tests that replace the daemon's own steps (for instance to record writes) override this.
  virtual std::unique_ptr<LoopSteps> make_steps() { return std::make_unique<LoopSteps>(); }
  // How long a write request waits for the loop; short tests of the time-out shorten it.
  virtual std::chrono::milliseconds write_wait() const { return socket::kWriteWait; }

  void SetUp() override {
    std::filesystem::create_directories(home_.data_dir());
    auto key = vesk_store::key::SqlKey::fetch_or_create("vesk.store.user", keys_);
    ASSERT_TRUE(key) << key.error().message();
    main_key_.emplace(std::move(*key));
    auto store = vesk_store::Store::open(main_path(), *main_key_, clock_.wall_ms());
    ASSERT_TRUE(store) << store.error().message();
    auto rules = store->load_blocklist();
    ASSERT_TRUE(rules) << rules.error().message();
    auto engine_key = vesk_store::key::SqlKey::fetch_or_create("vesk.store.engine", keys_);
    ASSERT_TRUE(engine_key) << engine_key.error().message();
    auto engine = vesk_engine_store::EngineStore::open(home_.data_dir() / "engine.db", *engine_key);
    ASSERT_TRUE(engine) << engine.error().message();
    shared_ = std::make_shared<SharedState>(std::move(*engine),
                                            std::make_shared<const vesk_store::blocklist::Blocklist>(std::move(*rules)));

    auto [lifecycle_tx, lifecycle_rx] = vesk_base::channel::unbounded<vesk_capture::lifecycle::Event>();
    lifecycle_tx_.emplace(std::move(lifecycle_tx));
    auto [write_tx, write_rx] = vesk_base::channel::unbounded<WriteJob>();
    daemon_ = std::make_unique<Daemon>(DaemonParts{
        .store = std::move(*store),
        .shared = shared_,
        .write_rx = std::move(write_rx),
        .lifecycle_rx = std::move(lifecycle_rx),
        .embedder = nullptr,
        .relation_extractor = nullptr,
        .profile_settings = std::nullopt,
        .steps = make_steps(),
        .clock = &clock_,
        .poll_input = {},
    });

    auto serving = vesk_store::StoreReader::open_serving(main_path(), *main_key_);
    ASSERT_TRUE(serving) << serving.error().message();
    auto answerer = socket::make_socket_answerer(
        {std::move(*serving), std::move(write_tx), shared_, write_wait()});
    auto socket_path = vesk_server::default_socket_path();
    ASSERT_TRUE(socket_path) << socket_path.error().message;
    auto server = vesk_server::Server::bind(*socket_path);
    ASSERT_TRUE(server) << server.error().message;
    socket_path_ = *socket_path;
    server->with_code_check(check_);
    server_stop_.emplace(server->stop_handle());
    answerer_ = answerer;
    server_thread_ = std::thread([s = std::move(*server), a = std::move(answerer)]() mutable { std::move(s).serve(a); });
    loop_thread_ = std::thread([this] { run_loop(); });
  }

  void TearDown() override {
    if (server_stop_) server_stop_->stop();
    if (server_thread_.joinable()) server_thread_.join();
    // Connection threads are detached and may still hold the handler; it is let go here, on this
    // thread, so that none of them closes its stores while the process is exiting.
    EXPECT_TRUE(vesk_testing::wait_until([&] { return answerer_.use_count() <= 1; }));
    answerer_.reset();
    {
      std::lock_guard lock(loop_mutex_);
      stopping_ = true;
      held_ = false;
    }
    loop_wake_.notify_all();
    if (loop_thread_.joinable()) loop_thread_.join();
  }

  // One request over the socket, as a client sends it.
  Response send(const Request& request) {
    auto reply = vesk_server::request(socket_path_, request, std::chrono::seconds(30));
    EXPECT_TRUE(reply) << (reply ? "" : reply.error().message);
    return reply ? std::move(*reply) : Response::error("no reply");
  }

  // The text of an error reply, or "" for any other reply.
  static std::string error_text(const Response& reply) {
    const auto* error = reply.get_if<Response::Error>();
    return error ? error->message : "";
  }

  vesk_testing::RawClient connect() { return vesk_testing::RawClient(socket_path_); }

  // While held, the loop takes no job: writes wait in the queue as behind a long step.
  void hold_writes() {
    std::lock_guard lock(loop_mutex_);
    held_ = true;
  }
  void release_writes() {
    {
      std::lock_guard lock(loop_mutex_);
      held_ = false;
    }
    loop_wake_.notify_all();
  }

  // Runs `body` on the loop thread between two jobs and gives its result.
  template <class F>
  auto on_loop(F body) -> decltype(body(std::declval<Daemon&>())) {
    using R = decltype(body(std::declval<Daemon&>()));
    auto task = std::make_shared<std::packaged_task<R(Daemon&)>>(std::move(body));
    auto result = task->get_future();
    {
      std::lock_guard lock(loop_mutex_);
      loop_tasks_.push_back([task](Daemon& daemon) { (*task)(daemon); });
    }
    loop_wake_.notify_all();
    return result.get();
  }

  // A fresh read-only view of the main database, for checking what the writes left.
  vesk_store::StoreReader reader() {
    auto opened = vesk_store::StoreReader::open_readonly(main_path(), *main_key_);
    EXPECT_TRUE(opened) << (opened ? "" : opened.error().message());
    return std::move(*opened);
  }

  std::filesystem::path main_path() const { return home_.data_dir() / "user.db"; }

  vesk_testing::TempHome home_;
  vesk_platform::keychain::FakeKeychain keys_;
  std::optional<vesk_store::key::SqlKey> main_key_;
  SettableClock clock_;
  std::shared_ptr<SwitchableCheck> check_ = std::make_shared<SwitchableCheck>();
  std::shared_ptr<SharedState> shared_;
  std::unique_ptr<Daemon> daemon_;
  std::filesystem::path socket_path_;

 private:
  void run_loop() {
    for (;;) {
      std::deque<std::function<void(Daemon&)>> tasks;
      bool take_jobs = false;
      {
        std::unique_lock lock(loop_mutex_);
        loop_wake_.wait_for(lock, std::chrono::milliseconds(5), [&] { return stopping_ || !loop_tasks_.empty(); });
        if (stopping_) return;
        tasks.swap(loop_tasks_);
        take_jobs = !held_;
      }
      for (auto& task : tasks) task(*daemon_);
      if (take_jobs) daemon_->serve_writes();
    }
  }

  std::optional<vesk_base::channel::Sender<vesk_capture::lifecycle::Event>> lifecycle_tx_;
  std::optional<vesk_server::StopHandle> server_stop_;
  std::shared_ptr<vesk_server::Answerer> answerer_;
  std::thread server_thread_;
  std::thread loop_thread_;
  // Guards the loop's task list and its held and stopping flags.
  std::mutex loop_mutex_;
  std::condition_variable loop_wake_;
  std::deque<std::function<void(Daemon&)>> loop_tasks_;
  bool held_ = false;
  bool stopping_ = false;
};

}  // namespace vesk_daemon::testing
