#pragma once
// The bridge's two read-only memory tools: search_memory and memory_sources.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "vesk_mcp/backend.h"

namespace vesk_mcp::tools {

// A JSON-RPC error of a tool call (the code is always invalid params).
struct CallError {
  int code;
  std::string message;
};

// The two tool descriptors, search_memory first.
nlohmann::json descriptors();

// One tool call: `params` is the message's "params" member, null when it is absent. Everything
// that goes wrong once the arguments are valid is a tool result marked as an error.
std::expected<nlohmann::json, CallError> call(const nlohmann::json* params, Backend& backend);

// A tool result with one text item.
nlohmann::json text_result(std::string text, bool is_error);

// A result that serves memories: the served banner (n memories, the body's token estimate) and
// the body.
nlohmann::json served_result(std::string_view body, std::uint64_t n);

// The tool result for the daemon's response to a tool's request, or for its failure to answer.
nlohmann::json result_for(const vesk_server::TransportResult<vesk_server::proto::Response>& reply);

}  // namespace vesk_mcp::tools
