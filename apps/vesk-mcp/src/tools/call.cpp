// A tool call: the arguments checked and clamped, one control request, the reply rendered.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "vesk_base/unicode.h"
#include "vesk_mcp/jsonrpc.h"
#include "vesk_mcp/tools.h"

namespace vesk_mcp::tools {
namespace {

using nlohmann::json;
namespace proto = vesk_server::proto;

// Used when limit is absent or not a usable integer, so a search_memory call with no arguments
// becomes a top request with limit 20.
constexpr std::uint64_t kDefaultLimit = 20;
constexpr std::uint64_t kMaxLimit = 100;

// Returns a pointer into object, or null when object is null, is not a JSON object or lacks name;
// arguments given as an array or a string therefore act as if absent.
const json* member(const json* object, const char* name) {
  if (object == nullptr || !object->is_object()) return nullptr;
  const auto it = object->find(name);
  return it == object->end() ? nullptr : &*it;
}

// A JSON integer of 0 or more, clamped to 1..100; anything else gives the default.
std::uint64_t limit_of(const json* arguments) {
  const json* limit = member(arguments, "limit");
  if (limit == nullptr) return kDefaultLimit;
  // nlohmann stores non-negative integers as unsigned, so this is the usual path: 5 stays 5, 0
  // becomes 1 and 500 becomes 100.
  if (limit->is_number_unsigned()) return std::clamp<std::uint64_t>(limit->get<std::uint64_t>(), 1, kMaxLimit);
  if (limit->is_number_integer() && limit->get<std::int64_t>() >= 0) return 1;  // "-0"
  // Negative integers such as -3, floats such as 2.5 and strings all fall through to here.
  return kDefaultLimit;
}

std::optional<std::string> query_of(const json* arguments) {
  const json* query = member(arguments, "query");
  if (query == nullptr || !query->is_string()) return std::nullopt;
  // Surrounding white space is removed, so " widget " is sent as "widget". A query that trims to
  // nothing gives a top request instead of a search. Short queries are still sent, and the daemon
  // judges them.
  const auto trimmed = vesk_base::unicode::trim(query->get_ref<const std::string&>());
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// A JSON integer that fits a signed 64-bit number.
std::optional<std::int64_t> node_id_of(const json* arguments) {
  const json* id = member(arguments, "node_id");
  if (id == nullptr) return std::nullopt;
  if (id->is_number_unsigned()) {
    const auto value = id->get<std::uint64_t>();
    // A value above the signed 64-bit maximum is refused rather than wrapped. Negative integers
    // pass through, while 42.0, being a float, is refused.
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(value);
  }
  if (id->is_number_integer()) return id->get<std::int64_t>();
  return std::nullopt;
}

}  // namespace

// Errors returned here concern the request itself and become JSON-RPC errors in dispatch. Anything
// about the daemon, including failing to reach it, comes back as a successful result built by
// result_for.
std::expected<json, CallError> call(const json* params, Backend& backend) {
  if (params == nullptr) return std::unexpected(CallError{jsonrpc::kInvalidParams, "missing params"});
  const json* name = member(params, "name");
  if (name == nullptr || !name->is_string())
    return std::unexpected(CallError{jsonrpc::kInvalidParams, "missing tool name"});
  const json* arguments = member(params, "arguments");
  const auto& tool = name->get_ref<const std::string&>();

  proto::Request request;
  if (tool == "search_memory") {
    const auto limit = limit_of(arguments);
    if (auto query = query_of(arguments)) request = proto::Request::Search{std::move(*query), limit};
    else request = proto::Request::Top{limit};
  } else if (tool == "memory_sources") {
    const auto node_id = node_id_of(arguments);
    if (!node_id) return std::unexpected(CallError{jsonrpc::kInvalidParams, "node_id is required"});
    request = proto::Request::Why{*node_id};
  } else {
    return std::unexpected(CallError{jsonrpc::kInvalidParams, "unknown tool: " + tool});
  }
  // The backend is asked exactly once, and only after the tool name and arguments have passed
  // every check.
  return result_for(backend.ask(std::move(request)));
}

}  // namespace vesk_mcp::tools
