// The handler tests' fixture: the request handler on the real control socket (handler_rig.h) in a
// temporary HOME over real stores, with a settable wall clock and a switchable peer check.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "handler_rig.h"
#include "vesk_daemon/daemon.h"
#include "vesk_daemon/loop_clock.h"
#include "vesk_daemon/loop_steps.h"
#include "vesk_daemon/shared_state.h"
#include "vesk_daemon/socket_answerer.h"
#include "vesk_engine_store/engine_store.h"
#include "vesk_platform/keychain_fake.h"
#include "vesk_platform/peer.h"
#include "vesk_proto/client.h"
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
    // The real wait, compiled once in the daemon rather than again in every handler test.
    return LoopClock::system().wait_for_write(queue, limit);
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

    auto serving = vesk_store::StoreReader::open_serving(main_path(), *main_key_);
    ASSERT_TRUE(serving) << serving.error().message();
    auto rig = HandlerRig::start({.store = std::move(*store),
                                  .serving = std::move(*serving),
                                  .shared = shared_,
                                  .steps = make_steps(),
                                  .clock = &clock_,
                                  .check = check_,
                                  .write_wait = write_wait()});
    ASSERT_TRUE(rig) << rig.error();
    rig_ = std::move(*rig);
    daemon_ = &rig_->daemon();
    socket_path_ = rig_->socket_path();
  }

  void TearDown() override {
    if (rig_) {
      EXPECT_TRUE(rig_->stop()) << "a connection thread still holds the handler";
    }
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
  void hold_writes() { rig_->hold_writes(); }
  void release_writes() { rig_->release_writes(); }

  // Runs `body` on the loop thread between two jobs and gives its result.
  template <class F>
  auto on_loop(F body) -> decltype(body(std::declval<Daemon&>())) {
    return rig_->on_loop(std::move(body));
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
  Daemon* daemon_ = nullptr;  // the rig's
  std::filesystem::path socket_path_;

 private:
  std::unique_ptr<HandlerRig> rig_;
};

}  // namespace vesk_daemon::testing
