// The handler rig's start, stop, loop thread and on_loop wait, compiled once for the handler tests
// and the handler benchmark: they move write jobs and the daemon record, whose code every includer
// would otherwise instantiate again.
#include "handler_rig.h"

#include <exception>
#include <future>

namespace vesk_daemon::testing {

std::expected<std::unique_ptr<HandlerRig>, std::string> HandlerRig::start(HandlerRigParts parts) {
  auto socket_path = vesk_server::default_socket_path();
  if (!socket_path) return std::unexpected("socket path: " + socket_path.error().message);
  auto server = vesk_server::Server::bind(*socket_path);
  if (!server) return std::unexpected("bind: " + server.error().message);
  if (parts.check) server->with_code_check(std::move(parts.check));

  std::unique_ptr<HandlerRig> rig(new HandlerRig());
  auto [lifecycle_tx, lifecycle_rx] = vesk_base::channel::unbounded<vesk_capture::lifecycle::Event>();
  rig->lifecycle_tx_.emplace(std::move(lifecycle_tx));
  auto [write_tx, write_rx] = vesk_base::channel::unbounded<WriteJob>();
  rig->daemon_ = std::make_unique<Daemon>(DaemonParts{
      .store = std::move(parts.store),
      .shared = parts.shared,
      .write_rx = std::move(write_rx),
      .lifecycle_rx = std::move(lifecycle_rx),
      .embedder = nullptr,
      .relation_extractor = nullptr,
      .profile_settings = std::nullopt,
      .steps = std::move(parts.steps),
      .clock = parts.clock,
      .poll_input = {},
  });
  auto answerer = socket::make_socket_answerer(
      {std::move(parts.serving), std::move(write_tx), std::move(parts.shared), parts.write_wait});
  rig->socket_path_ = *socket_path;
  rig->server_stop_.emplace(server->stop_handle());
  rig->answerer_ = answerer;
  rig->server_thread_ =
      std::thread([s = std::move(*server), a = std::move(answerer)]() mutable { std::move(s).serve(a); });
  rig->loop_thread_ = std::thread([r = rig.get()] { r->run_loop(); });
  return rig;
}

HandlerRig::~HandlerRig() { stop(); }

bool HandlerRig::stop() {
  bool let_go = true;
  if (server_stop_) server_stop_->stop();
  if (server_thread_.joinable()) server_thread_.join();
  if (answerer_) {
    // Connection threads are detached and may still hold the handler; it is let go here, on this
    // thread, so that none of them closes its stores while the process is exiting.
    let_go = vesk_testing::wait_until([&] { return answerer_.use_count() <= 1; });
    answerer_.reset();
  }
  {
    std::lock_guard lock(loop_mutex_);
    stopping_ = true;
    held_ = false;
  }
  loop_wake_.notify_all();
  if (loop_thread_.joinable()) loop_thread_.join();
  return let_go;
}

void HandlerRig::run_on_loop(const std::function<void(Daemon&)>& task) {
  // Shared with the posted task: a task list dropped unrun breaks the promise, and the wait ends.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  post([&task, done](Daemon& daemon) {
    try {
      task(daemon);
      done->set_value();
    } catch (...) {
      done->set_exception(std::current_exception());
    }
  });
  finished.get();
}

void HandlerRig::run_loop() {
  for (;;) {
    std::deque<std::function<void(Daemon&)>> tasks;
    {
      std::unique_lock lock(loop_mutex_);
      loop_wake_.wait_for(lock, std::chrono::milliseconds(5), [&] { return stopping_ || !loop_tasks_.empty(); });
      if (stopping_) return;
      tasks.swap(loop_tasks_);
    }
    for (auto& task : tasks) task(*daemon_);
    // Decided and served under one lock: writes held after the check would otherwise still be
    // taken by the pass that checked.
    const std::lock_guard serving(serving_mutex_);
    bool take_jobs = false;
    {
      const std::lock_guard lock(loop_mutex_);
      take_jobs = !held_;
    }
    if (take_jobs) daemon_->serve_writes();
  }
}

}  // namespace vesk_daemon::testing
