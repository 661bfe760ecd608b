// JSON-RPC dispatch: parse, choose by method, answer only messages that carry an id.
#include "vesk_mcp/jsonrpc.h"

#include <utility>

#include "vesk_mcp/json_text.h"
#include "vesk_mcp/tools.h"

namespace vesk_mcp::jsonrpc {
namespace {

using nlohmann::json;

// Deeper values are refused as unparsable: writing an id back is recursive, and no client needs
// more than a few levels.
constexpr int kMaxDepth = 128;

struct TooDeep {};

std::optional<json> parse(std::string_view line) {
  // The parser would skip a byte-order mark; only JSON white space may surround the value.
  if (line.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  try {
    return json::parse(line.begin(), line.end(), [](int depth, json::parse_event_t, json&) {
      if (depth > kMaxDepth) throw TooDeep{};
      return true;
    });
  } catch (const json::exception&) {
    return std::nullopt;
  } catch (const TooDeep&) {
    return std::nullopt;
  }
}

json initialize_result() {
  return json{{"capabilities", json{{"tools", json::object()}}},
              {"protocolVersion", "2024-11-05"},
              {"serverInfo", json{{"name", "vesk"}, {"version", "0.1.0"}}}};
}

json error_object(int code, std::string message) { return json{{"code", code}, {"message", std::move(message)}}; }

}  // namespace

std::optional<std::string> dispatch(std::string_view line, Backend& backend) {
  auto message = parse(line);
  if (!message || !message->is_object()) return std::nullopt;
  const auto method_it = message->find("method");
  if (method_it == message->end() || !method_it->is_string()) return std::nullopt;
  const auto& method = method_it->get_ref<const std::string&>();
  const auto id_it = message->find("id");
  const bool has_id = id_it != message->end();

  // The work of a known method is done before the id is looked at: a tools/call notification
  // still reaches the daemon.
  const char* member = "result";
  json outcome;
  if (method == "initialize") {
    outcome = initialize_result();
  } else if (method == "tools/list") {
    outcome = json{{"tools", tools::descriptors()}};
  } else if (method == "tools/call") {
    const auto params_it = message->find("params");
    auto called = tools::call(params_it == message->end() ? nullptr : &*params_it, backend);
    if (called) {
      outcome = std::move(*called);
    } else {
      member = "error";
      outcome = error_object(called.error().code, std::move(called.error().message));
    }
  } else {
    if (!has_id) return std::nullopt;
    member = "error";
    outcome = error_object(kMethodNotFound, "method not found: " + method);
  }
  if (!has_id) return std::nullopt;

  json reply{{"jsonrpc", "2.0"}, {"id", std::move(*id_it)}};
  reply[member] = std::move(outcome);
  return json_text(reply);
}

}  // namespace vesk_mcp::jsonrpc
