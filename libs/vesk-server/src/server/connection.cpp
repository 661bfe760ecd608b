// One connection of the control socket, from the peer check to its end, on a thread of its own.

#include "server/connection.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "vesk_base/log.h"
#include "vesk_base/unicode.h"
#include "vesk_platform/peer.h"
#include "vesk_server/warning_gate.h"
#include "vesk_proto/wire/line_reader.h"

namespace vesk_server::detail {
namespace {

namespace log = vesk_base::log;
using proto::Request;
using proto::Response;
using WatchReceiver = channel::Receiver<Response>;

constexpr std::size_t kThreadStackBytes = std::size_t{2} << 20;

constexpr std::string_view kNotVeskLine =
    "[veskd] refused a write: the peer is not signed as vesk — if it was replaced while running (a rebuild, an "
    "update), quit the app and open it again\n";
constexpr std::string_view kNotVeskReply =
    "vesk cannot accept changes from this connection. If vesk was updated while it was running, quit it and open it "
    "again.";
constexpr std::string_view kUnverifiedReply = "could not verify this connection";
constexpr std::string_view kLineTooLongReply = "request line too long";
constexpr std::string_view kTooManyReply = "too many connections; try again later";

void write_stderr(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Why a connection ended, when it was not the peer simply closing its side.
using Failure = std::optional<std::string>;

void report_suppressed(std::size_t count) {
  if (count > 0) log::warn("suppressed repeated warnings from one connection", {{"suppressed", std::to_string(count)}});
}

class Connection {
 public:
  Connection(ServingContext& context, UniqueFd socket)
      : context_(context),
        socket_(std::move(socket)),
        warnings_(context.limits.warnings_per_window, context.limits.warning_window) {}
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // The warnings held back and not yet reported.
  std::size_t held_back_warnings() { return warnings_.take_suppressed(); }

  Failure run() {
    auto creds = vesk_platform::peer::credentials(socket_.get());
    if (!creds) return creds.error().message;
    if (creds->uid != ::geteuid()) {
      // Not a byte for a peer of another user.
      log::warn("rejected a connection from another user", {{"peer", std::to_string(creds->uid)}});
      return std::nullopt;
    }
    UniqueFd reading(::fcntl(socket_.get(), F_DUPFD_CLOEXEC, 0));
    if (!reading) return std::system_category().message(errno);
    return serve_lines(reading.get());
  }

 private:
  Failure serve_lines(int reading_fd) {
    LineReader reader(reading_fd, context_.limits.max_line_bytes);
    for (;;) {
      auto read = reader.read_line(std::chrono::steady_clock::now() + context_.limits.idle_timeout);
      switch (read.outcome) {
        case LineReader::Outcome::end:
          return std::nullopt;
        case LineReader::Outcome::timed_out:
          return fmt::format("no request came within {} ms", context_.limits.idle_timeout.count());
        case LineReader::Outcome::failed:
          return std::system_category().message(read.error);
        case LineReader::Outcome::too_long:
          // The rest of the line is never read: the connection ends after the reply.
          if (auto sent = send(Response::error(std::string(kLineTooLongReply))); sent) return sent;
          return std::string(kLineTooLongReply);
        case LineReader::Outcome::line:
          break;
      }
      if (!vesk_base::unicode::is_valid_utf8(read.line)) return std::string("stream did not contain valid UTF-8");
      const std::string_view line = without_line_end(read.line);
      if (vesk_base::unicode::is_blank(line)) continue;

      auto request = Request::deserialize(line);
      if (!request) {
        if (auto sent = send(Response::malformed_request(request.error())); sent) return sent;
        continue;
      }
      if (request->is<Request::Watch>()) return stream_watch();
      if (auto sent = send(answer(std::move(*request))); sent) return sent;
    }
  }

  Response answer(Request request) {
    if (request.is<Request::Hello>()) {
      // A forecast only; a failed check counts as false and is not logged.
      auto verdict = context_.check->is_trusted_code(socket_.get());
      return Response::hello(verdict.has_value() && *verdict);
    }
    if (!request.is_write()) return context_.answerer->handle(std::move(request));

    // Checked afresh for every write: the peer's program may have been replaced since the last.
    auto verdict = context_.check->is_trusted_code(socket_.get());
    if (!verdict) {
      const std::string& why = verdict.error().message;
      if (admit_warning()) {
        write_stderr(fmt::format("[veskd] refused a write: the peer could not be verified ({})\n", why));
        log::warn("could not verify the peer, refusing the write", {{"error", why}});
      }
      return Response::error(std::string(kUnverifiedReply));
    }
    if (!*verdict) {
      if (admit_warning()) {
        write_stderr(kNotVeskLine);
        log::warn("refused a write from a peer that is not vesk");
      }
      return Response::error(std::string(kNotVeskReply));
    }
    return context_.answerer->handle(std::move(request));
  }

  // Whether this connection may write one more refusal warning now; one peer sending refused
  // writes in a loop would otherwise fill the log.
  bool admit_warning() {
    auto verdict = warnings_.admit(std::chrono::steady_clock::now());
    report_suppressed(verdict.suppressed);
    return verdict.write;
  }

  // From here on nothing more is read: the connection only carries what the answerer sends, until
  // the channel closes, the subscriber falls behind or the client hangs up.
  Failure stream_watch() {
    auto channel = channel::bounded<Response>(context_.limits.watch_queue);
    if (!channel) return channel.error().message;
    auto& [sender, receiver] = *channel;
    if (auto first = context_.answerer->watch(std::move(sender)); first) {
      if (auto sent = send(*first); sent) return sent;
    }
    // A client that only shut down its sending side may still read: it is watched for a full
    // hang-up from then on.
    short hang_up_events = POLLRDHUP;
    for (;;) {
      auto got = receiver.try_recv();
      switch (got.status) {
        case WatchReceiver::Status::closed:
          return std::nullopt;
        case WatchReceiver::Status::overflowed:
          return fmt::format("the watcher fell {} replies behind", context_.limits.watch_queue);
        case WatchReceiver::Status::value:
          if (auto sent = send(*got.value); sent) return sent;
          continue;
        case WatchReceiver::Status::empty:
          break;
      }
      pollfd waiting[2] = {{socket_.get(), hang_up_events, 0}, {receiver.wake_fd(), POLLIN, 0}};
      if (::poll(waiting, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return std::system_category().message(errno);
      }
      if ((waiting[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return std::nullopt;  // the client has gone
      if ((waiting[0].revents & POLLRDHUP) != 0) hang_up_events = 0;
      if (waiting[1].revents != 0) receiver.clear_wake();
    }
  }

  Failure send(const Response& reply) {
    auto sent = write_line(socket_.get(), reply, context_.limits.send_timeout);
    if (!sent) return sent.error().message;
    return std::nullopt;
  }

  ServingContext& context_;
  UniqueFd socket_;
  WarningGate warnings_;
};

struct ThreadStart {
  std::shared_ptr<ServingContext> context;
  UniqueFd socket;
};

void* connection_thread(void* arg) {
  std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(arg));
  run_connection(*start->context, std::move(start->socket));
  start->context->live.fetch_sub(1);
  return nullptr;
}

}  // namespace

void turn_away(UniqueFd socket) {
  // A peer of another user learns nothing, not even that the daemon is busy.
  auto creds = vesk_platform::peer::credentials(socket.get());
  if (!creds || creds->uid != ::geteuid()) return;
  // A new connection's send buffer is empty: the short line goes at once or not at all, and the
  // accept loop never waits on it.
  (void)write_line(socket.get(), Response::error(std::string(kTooManyReply)), std::chrono::milliseconds{0});
}

void run_connection(ServingContext& context, UniqueFd socket) {
  Connection connection(context, std::move(socket));
  Failure failure;
  try {
    failure = connection.run();
  } catch (const std::exception& e) {
    // An answerer that throws ends its own connection, never the daemon.
    failure = e.what();
  } catch (...) {
    failure = "the request could not be answered";
  }
  // Whatever was held back is reported when the connection goes, however it ended.
  report_suppressed(connection.held_back_warnings());
  if (failure) log::debug("connection ended", {{"error", *failure}});
}

bool start_connection(const std::shared_ptr<ServingContext>& context, UniqueFd socket) {
  context->live.fetch_add(1);
  auto start = std::make_unique<ThreadStart>(ThreadStart{context, std::move(socket)});

  pthread_attr_t attr;
  bool started = false;
  if (::pthread_attr_init(&attr) == 0) {
    ::pthread_attr_setstacksize(&attr, kThreadStackBytes);
    ::pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    started = ::pthread_create(&thread, &attr, connection_thread, start.get()) == 0;
    ::pthread_attr_destroy(&attr);
  }
  if (!started) {
    context->live.fetch_sub(1);
    return false;  // `start` closes the socket
  }
  start.release();  // the thread owns it now
  return true;
}

}  // namespace vesk_server::detail
