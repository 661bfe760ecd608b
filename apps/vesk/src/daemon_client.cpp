// The client's lanes and watch loop: worker threads that own their sockets, handing results to the
// GUI thread through a Qt context object that lives as long as the client.
#include "vesk_app/daemon_client.h"

#include <sys/socket.h>
#include <sys/time.h>

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <cassert>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "vesk_base/unique_fd.h"
#include "vesk_proto/response.h"
#include "vesk_proto/socket_path.h"
#include "vesk_proto/wire/line_reader.h"
#include "vesk_proto/wire/send_all.h"
#include "vesk_proto/wire/socket_address.h"

namespace vesk_app {
namespace {

using vesk_base::UniqueFd;
using namespace std::chrono_literals;

// A reply is one line; anything longer than the protocol's own reply limit is not read.
constexpr std::size_t kMaxReplyBytes = vesk_server::proto::kMaxResponseBytes;

timeval to_timeval(std::chrono::milliseconds timeout) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  if (tv.tv_sec == 0 && tv.tv_usec == 0) tv.tv_usec = 1;  // zero would mean "no time-out"
  return tv;
}

// A connected socket to `path`, or none. The time-outs are set before connecting: on a
// Unix-domain socket the send time-out also bounds the wait for a place in a full listen queue.
UniqueFd connect_to(const std::filesystem::path& path, std::optional<std::chrono::milliseconds> timeout) {
  if (path.empty()) return {};
  auto address = vesk_server::detail::socket_address(path);
  if (!address) return {};
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return {};
  if (timeout) {
    const timeval tv = to_timeval(*timeout);
    (void)::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    (void)::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  }
  while (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
    if (errno != EINTR) return {};
  }
  return fd;
}

}  // namespace

// One serial lane: a thread that runs its jobs in order. `cut()` shuts the socket in flight down so
// that a stopping client does not wait out a time-out.
class Worker {
 public:
  using Job = std::function<void(Worker&)>;

  Worker() : thread_([this] { run(); }) {}
  ~Worker() { stop(); }

  void post(Job job) {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    wake_.notify_all();
  }
  // Records the socket in flight; false when the worker is stopping (the caller gives up).
  bool track(int fd) {
    std::lock_guard lock(mutex_);
    in_flight_ = fd;
    return !stopping_;
  }
  // Sleeps up to `d`; false when woken by stop().
  bool sleep_for(std::chrono::milliseconds d) {
    std::unique_lock lock(mutex_);
    return !wake_.wait_for(lock, d, [this] { return stopping_; });
  }
  bool stopping() const {
    std::lock_guard lock(mutex_);
    return stopping_;
  }
  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      if (in_flight_ >= 0) ::shutdown(in_flight_, SHUT_RDWR);
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  void run() {
    for (;;) {
      Job job;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (stopping_) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job(*this);
      track(-1);
    }
  }

  // Guards jobs_, stopping_ and in_flight_.
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
  int in_flight_ = -1;  // the socket the running job uses, -1 when none
  std::thread thread_;
};

struct DaemonClient::Impl {
  std::filesystem::path path;
  ClientTimings timings;
  std::unique_ptr<QObject> context;  // lives on the GUI thread; queued calls die with it
  Worker asks;
  Worker answers;
  std::unique_ptr<Worker> watcher;  // started by watch()

  // Runs `f` on the GUI thread unless the client has gone by then.
  template <class F>
  void on_gui(F f) {
    QMetaObject::invokeMethod(context.get(), std::move(f), Qt::QueuedConnection);
  }
};

namespace {

std::optional<Reply> exchange(const std::filesystem::path& path, std::string text, std::chrono::milliseconds timeout,
                              Worker& worker) {
  UniqueFd fd = connect_to(path, timeout);
  if (!fd || !worker.track(fd.get())) return std::nullopt;
  text.push_back('\n');
  // The whole line, however the socket splits it, never raising SIGPIPE.
  if (!vesk_server::detail::send_all(fd.get(), text)) return std::nullopt;
  vesk_server::detail::LineReader reader(fd.get(), kMaxReplyBytes);
  auto read = reader.read_line();
  if (read.outcome != vesk_server::detail::LineReader::Outcome::line) return std::nullopt;
  return parse_reply(vesk_server::detail::without_line_end(read.line));
}

void watch_loop(DaemonClient::Impl* impl, const DaemonClient::StateHandler& on_state, Worker& worker) {
  auto deliver = [&](CaptureState state) {
    impl->on_gui([on_state, state = std::move(state)] { on_state(state); });
  };
  while (!worker.stopping()) {
    UniqueFd fd = connect_to(impl->path, std::nullopt);
    if (!fd || !worker.track(fd.get())) {
      deliver(CaptureState::unreachable());
    } else if (!vesk_server::detail::send_all(fd.get(), "{\"op\":\"watch\"}\n")) {
      deliver(CaptureState::unreachable());
    } else {
      vesk_server::detail::LineReader reader(fd.get(), kMaxReplyBytes);
      for (;;) {
        auto read = reader.read_line();
        if (read.outcome != vesk_server::detail::LineReader::Outcome::line) break;
        if (auto state = capture_event(vesk_server::detail::without_line_end(read.line))) deliver(std::move(*state));
      }
      deliver(CaptureState::unreachable());
    }
    worker.track(-1);
    fd.reset();
    if (!worker.sleep_for(impl->timings.watch_retry)) return;
  }
}

}  // namespace

std::optional<CaptureState> capture_event(std::string_view line) {
  auto value = vesk_server::proto::json::parse(line, kMaxReplyBytes);
  if (!value) return std::nullopt;
  auto* object = std::get_if<Reply>(&value->v);
  if (object == nullptr || string_member(*object, "kind") != "capture") return std::nullopt;
  auto capturing = bool_member(*object, "capturing");
  if (!capturing) return std::nullopt;
  CaptureState state;
  state.reachable = true;
  state.capturing = *capturing;
  state.displays = int_member(*object, "displays").value_or(0);
  state.reason = string_member(*object, "reason").value_or("");
  return state;
}

DaemonClient::DaemonClient(ClientTimings timings) : impl_(std::make_unique<Impl>()) {
  assert(QCoreApplication::instance() != nullptr);
  if (auto path = vesk_server::default_socket_path()) impl_->path = std::move(*path);
  impl_->timings = timings;
  impl_->context = std::make_unique<QObject>();
}

DaemonClient::~DaemonClient() {
  if (impl_->watcher) impl_->watcher->stop();
  impl_->asks.stop();
  impl_->answers.stop();
}

const std::filesystem::path& DaemonClient::path() const { return impl_->path; }

void DaemonClient::send(RequestLine line, Completion done) {
  const bool answers = line.lane == Lane::answers;
  Worker& worker = answers ? impl_->answers : impl_->asks;
  const auto timeout = answers ? impl_->timings.answers : impl_->timings.asks;
  // The job holds the Impl by address: the client's destructor joins the worker first.
  Impl* impl = impl_.get();
  worker.post([impl, text = std::move(line.text), timeout, done = std::move(done)](Worker& self) mutable {
    auto reply = exchange(impl->path, std::move(text), timeout, self);
    impl->on_gui([done = std::move(done), reply = std::move(reply)]() mutable { done(std::move(reply)); });
  });
}

void DaemonClient::needs_onboarding(std::function<void(std::optional<bool>)> done) {
  send(requests::status(), [done = std::move(done)](std::optional<Reply> reply) {
    if (!reply) return done(std::nullopt);
    auto onboarded = bool_member(*reply, "onboarded");
    done(onboarded ? std::optional<bool>(!*onboarded) : std::nullopt);
  });
}

void DaemonClient::watch(StateHandler on_state) {
  if (impl_->watcher) return;
  impl_->watcher = std::make_unique<Worker>();
  impl_->watcher->post(
      [impl = impl_.get(), on_state = std::move(on_state)](Worker& self) { watch_loop(impl, on_state, self); });
}

}  // namespace vesk_app
