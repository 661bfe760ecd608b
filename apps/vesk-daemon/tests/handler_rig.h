// The daemon's request handler on the real control socket of the current HOME, over stores the
// caller opened, with a thread standing in for the main loop: it executes the queued writes on the
// daemon record (the only writer) and whatever its user asks to run there. Shared by the handler
// tests and the handler benchmark.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

#include "vesk_daemon/daemon.h"
#include "vesk_daemon/loop_clock.h"
#include "vesk_daemon/loop_steps.h"
#include "vesk_daemon/shared_state.h"
#include "vesk_daemon/socket_answerer.h"
#include "vesk_platform/peer.h"
#include "vesk_server/server.h"
#include "vesk_proto/socket_path.h"
#include "vesk_store/store.h"
#include "vesk_testing/wait.h"

namespace vesk_daemon::testing {

// What the rig is built from.
struct HandlerRigParts {
  vesk_store::Store store;  // the writer, handed to the daemon record
  vesk_store::StoreReader serving;  // the handler's own reading connection
  std::shared_ptr<SharedState> shared;
  std::unique_ptr<LoopSteps> steps;
  LoopClock* clock = &LoopClock::system();
  std::shared_ptr<const vesk_platform::peer::CodeCheck> check;  // none: the server's own check
  std::chrono::milliseconds write_wait = socket::kWriteWait;
};

class HandlerRig {
 public:
  // Binds the socket at the HOME's socket path and starts the server and the loop thread; an error
  // says what failed.
  static std::expected<std::unique_ptr<HandlerRig>, std::string> start(HandlerRigParts parts);

  ~HandlerRig();
  HandlerRig(const HandlerRig&) = delete;
  HandlerRig& operator=(const HandlerRig&) = delete;

  // Stops the server, lets the handler go once no connection thread holds it, then stops the loop.
  // False when a connection thread still held the handler after the wait. Later calls do nothing.
  bool stop();

  Daemon& daemon() { return *daemon_; }
  const std::filesystem::path& socket_path() const { return socket_path_; }

  // While held, the loop takes no job: writes wait in the queue as behind a long step. Returns
  // once the jobs being served, if any, are done.
  void hold_writes() {
    const std::lock_guard serving(serving_mutex_);
    const std::lock_guard lock(loop_mutex_);
    held_ = true;
  }
  void release_writes() {
    {
      std::lock_guard lock(loop_mutex_);
      held_ = false;
    }
    loop_wake_.notify_all();
  }

  // Runs `task` on the loop thread between two jobs, without waiting for it.
  void post(std::function<void(Daemon&)> task) {
    {
      std::lock_guard lock(loop_mutex_);
      loop_tasks_.push_back(std::move(task));
    }
    loop_wake_.notify_all();
  }

  // Runs `body` on the loop thread between two jobs and gives its result.
  template <class F>
  auto on_loop(F body) -> decltype(body(std::declval<Daemon&>())) {
    using R = decltype(body(std::declval<Daemon&>()));
    static_assert(!std::is_reference_v<R>, "on_loop gives its result by value");
    if constexpr (std::is_void_v<R>) {
      run_on_loop([&body](Daemon& daemon) { body(daemon); });
    } else {
      std::optional<R> result;
      run_on_loop([&body, &result](Daemon& daemon) { result.emplace(body(daemon)); });
      return std::move(*result);
    }
  }

  // Runs `task` on the loop thread between two jobs and waits until it ran; what it throws is
  // thrown here. One waiting mechanism for every on_loop body, compiled once in handler_rig.cpp.
  void run_on_loop(const std::function<void(Daemon&)>& task);

 private:
  HandlerRig() = default;

  void run_loop();

  std::unique_ptr<Daemon> daemon_;
  std::optional<vesk_base::channel::Sender<vesk_capture::lifecycle::Event>> lifecycle_tx_;
  std::filesystem::path socket_path_;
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
  // Guards the loop's serving of jobs (taken before `loop_mutex_`): holding writes waits for it.
  std::mutex serving_mutex_;
};

}  // namespace vesk_daemon::testing
