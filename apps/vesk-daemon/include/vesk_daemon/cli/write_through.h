// Changing the main database from a command: through the running daemon, its only writer, or
// directly when no daemon runs.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "vesk_daemon/error.h"
#include "vesk_proto/request.h"

namespace vesk_daemon {

namespace write_through {
// The daemon answered ok, with the state it names.
struct Applied {
  std::optional<std::string> state;
};
// The daemon answered with anything else: its own text, or what it answered.
struct Refused {
  std::string text;
};
// No daemon could be asked.
struct Unreachable {};
}  // namespace write_through

using WriteThrough = std::variant<write_through::Applied, write_through::Refused, write_through::Unreachable>;

inline constexpr std::chrono::seconds kWriteThroughWait{5};

// Sends the request to the daemon at the default socket path.
WriteThrough write_through_daemon(const vesk_server::proto::Request& request);
WriteThrough write_through_daemon(const std::filesystem::path& socket, const vesk_server::proto::Request& request,
                                  std::chrono::milliseconds wait);

// A daemon holds its lock but did not answer: writing beside it would make two writers.
inline constexpr std::string_view kDaemonBusy =
    "vesk is running but did not answer in time; nothing was changed. Try again in a moment.";

// Sends the request through the daemon; when none answers, runs `direct` while holding the
// daemon's instance locks, so no daemon can start writing meanwhile. A daemon that holds its lock
// without answering makes this kDaemonBusy, and nothing is written. Gives the state the daemon
// named, or none for a direct write.
Result<std::optional<std::string>> write_through_or_directly(const vesk_server::proto::Request& request,
                                                             const std::function<Result<void>()>& direct);

// The same for a request that carries a secret: it is sent only to a socket of this user's own (in
// a folder that only this user can enter, served by a process of this user); any other socket
// counts as no daemon.
Result<std::optional<std::string>> write_secret_through_or_directly(const vesk_server::proto::Request& request,
                                                                    const std::function<Result<void>()>& direct);

// Runs `direct` while holding the daemon's instance locks; kDaemonBusy when a daemon holds them.
Result<void> write_directly(const std::function<Result<void>()>& direct);

}  // namespace vesk_daemon
