// Which coding-agent tools are on this machine and whether this memory is registered with each,
// judged from the user's files alone.
#pragma once

#include <filesystem>
#include <vector>

#include "vesk_proto/replies_status.h"

namespace vesk_daemon::socket::reads {

// The daemon program beside the bridge program.
inline constexpr std::string_view kDaemonProgram = "vesk-daemon";

// Claude Code, Codex, Cursor and Gemini CLI, always in this order. `bridge_program` is the bridge
// beside the running daemon (empty when unknown); the daemon program is taken to sit beside it.
// Unreadable files count as not registered, missing folders as not detected.
std::vector<vesk_server::proto::CliStatus> agent_connections(const std::filesystem::path& home,
                                                             const std::filesystem::path& bridge_program);

}  // namespace vesk_daemon::socket::reads
