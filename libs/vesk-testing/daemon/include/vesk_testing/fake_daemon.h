#pragma once
// A daemon for client tests: the real control-socket server bound at the default socket path of
// the current HOME, answering from a script and keeping every request it was sent.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "vesk_proto/request.h"
#include "vesk_proto/response.h"
#include "vesk_server/server.h"

namespace vesk_testing {

class FakeDaemon {
 public:
  using Script = std::function<vesk_server::proto::Response(const vesk_server::proto::Request&)>;

  // Binds and serves at once; every peer passes the code check. Failure throws (tests only).
  explicit FakeDaemon(Script script);
  FakeDaemon(const FakeDaemon&) = delete;
  FakeDaemon& operator=(const FakeDaemon&) = delete;
  // Stops serving and removes the socket.
  ~FakeDaemon();

  const std::filesystem::path& path() const noexcept { return path_; }
  // Each request received, in its compact serialized form, in arrival order.
  std::vector<std::string> requests() const;

  // Watch streams: each new one first gets the greeting (the daemon's current state), if set;
  // `publish` then sends an event on every stream still open and answers how many it reached.
  void set_watch_greeting(std::optional<vesk_server::proto::Response> greeting);
  std::size_t publish(const vesk_server::proto::Response& event);

  struct State;

 private:
  std::shared_ptr<State> state_;
  std::filesystem::path path_;
  std::unique_ptr<vesk_server::StopHandle> stop_;
  std::thread thread_;
};

}  // namespace vesk_testing
