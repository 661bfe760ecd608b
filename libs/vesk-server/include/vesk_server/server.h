#pragma once
// The daemon's control socket: a Unix-domain stream socket with owner-only permissions, one
// detached thread per connection, newline-delimited JSON requests and replies.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

#include "vesk_base/unique_fd.h"
#include "vesk_platform/peer.h"
#include "vesk_server/answerer.h"
#include "vesk_proto/request.h"
#include "vesk_proto/response.h"
#include "vesk_proto/transport_error.h"

namespace vesk_server {

struct ServerLimits {
  // A longer request line is answered "request line too long" and its connection closed.
  std::size_t max_line_bytes = proto::kMaxRequestBytes;
  // A connection beyond this is answered "too many connections; try again later" and closed as
  // soon as it is accepted.
  std::size_t max_connections = 256;
  // A connection that does not complete its next request line within this time is closed, so a
  // client that went quiet does not hold its place for ever. A watch stream is never idle.
  std::chrono::milliseconds idle_timeout{60'000};
  // A reply that the peer does not take within this time closes the connection.
  std::chrono::milliseconds send_timeout{10'000};
  // A watch subscriber this many replies behind is dropped.
  std::size_t watch_queue = 256;
  // One connection writes at most this many refusal warnings in each window of time; the rest
  // are counted and reported in one warning.
  std::size_t warnings_per_window = 5;
  std::chrono::milliseconds warning_window{10'000};
};

// Ends a running `serve` from another thread. The daemon never uses it; tests and tools do.
class StopHandle {
 public:
  void stop() const;

 private:
  friend class Server;
  struct Signal;
  explicit StopHandle(std::shared_ptr<Signal> signal) : signal_(std::move(signal)) {}
  std::shared_ptr<Signal> signal_;
};

class Server {
 public:
  // Creates the socket's folder (then 0700; refused when it is a symbolic link or belongs to
  // another user), removes a stale socket left at `path` (never another kind of file), binds,
  // listens and narrows the socket file to 0600.
  static TransportResult<Server> bind(std::filesystem::path path);

  Server(Server&& other) noexcept = default;
  Server& operator=(Server&& other) noexcept;
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;
  // Removes the socket file, then closes the listener.
  ~Server();

  const std::filesystem::path& path() const { return path_; }

  // The check a write, and the `writable` forecast of hello, must pass. By default: the system's
  // own programs installed beside this process's executable.
  Server& with_code_check(std::shared_ptr<const vesk_platform::peer::CodeCheck> check);
  Server& with_limits(ServerLimits limits);

  StopHandle stop_handle() const { return StopHandle(stop_); }

  // Accepts connections and serves each on its own thread; returns only once stopped through a
  // StopHandle, and then removes the socket file. Connections already accepted run on.
  void serve(std::shared_ptr<Answerer> answerer) &&;

 private:
  Server(std::filesystem::path path, vesk_base::UniqueFd listener);
  void release();

  std::filesystem::path path_;
  vesk_base::UniqueFd listener_;
  std::shared_ptr<const vesk_platform::peer::CodeCheck> check_;
  ServerLimits limits_;
  std::shared_ptr<StopHandle::Signal> stop_;
};

// Writes one reply as one JSON line; the whole line must be taken within `send_timeout`.
TransportResult<void> write_line(int socket_fd, const proto::Response& reply,
                                 std::chrono::milliseconds send_timeout = ServerLimits{}.send_timeout);

}  // namespace vesk_server
