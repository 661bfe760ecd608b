#pragma once
// JSON-RPC 2.0 dispatch of one incoming line: initialize, tools/list and tools/call.

#include <optional>
#include <string>
#include <string_view>

#include "vesk_mcp/backend.h"

namespace vesk_mcp::jsonrpc {

inline constexpr int kMethodNotFound = -32601;
inline constexpr int kInvalidParams = -32602;

// The compact reply text (no line break) for one line without its terminator; none when nothing
// is to be written (unparsable lines, non-requests, notifications).
std::optional<std::string> dispatch(std::string_view line, Backend& backend);

}  // namespace vesk_mcp::jsonrpc
