// Tool results: one text item, and the served banner in front of memories.
#include <fmt/format.h>

#include "vesk_graph/inject/estimate_tokens.h"
#include "vesk_mcp/tools.h"

namespace vesk_mcp::tools {

nlohmann::json text_result(std::string text, bool is_error) {
  using nlohmann::json;
  return json{{"content", json::array({json{{"type", "text"}, {"text", std::move(text)}}})}, {"isError", is_error}};
}

nlohmann::json served_result(std::string_view body, std::uint64_t n) {
  // "memories" stays plural for every n; the estimate covers the body only.
  auto text = fmt::format(
      "\u2014 vesk served {} memories, ~{} tokens \u00b7 remove the vesk MCP server from your agent to stop this\n", n,
      vesk_graph::inject::estimate_tokens(body));
  text += body;
  return text_result(std::move(text), false);
}

}  // namespace vesk_mcp::tools
