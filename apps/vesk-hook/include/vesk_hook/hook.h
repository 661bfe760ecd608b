#pragma once
// The session-start hook: the session's work scope from the hook's JSON, the daemon's agent
// context for it, and what is printed.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "vesk_proto/work_scope_hint.h"

namespace vesk_hook {

// How long the hook waits for the daemon (to connect, to send, to answer) before it gives up:
// a session must never wait long for its context.
inline constexpr std::chrono::milliseconds kDaemonTimeout{2000};

// The most of standard input that is read: a hook object is small.
inline constexpr std::size_t kMaxInputBytes = 1 << 20;

// The work scope of the session the hook's JSON object describes (its "session_id" and "cwd");
// none when the input is no object or names neither.
std::optional<vesk_server::proto::WorkScopeHint> session_scope(std::string_view hook_json);

// The text to print: the context body the daemon answers for the scope, or nothing when there is
// none, the daemon does not answer in time, or it answers with an error.
std::string context_for(std::string_view hook_json, const std::filesystem::path& socket,
                        std::chrono::nanoseconds timeout = kDaemonTimeout);

}  // namespace vesk_hook
