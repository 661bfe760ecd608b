// The plan_retrieval arguments: their schema and their reading.

#include "vesk_answer/planner/plan.h"

#include <nlohmann/json.hpp>

#include "vesk_base/unicode.h"

namespace vesk_answer::planner {

using nlohmann::json;

// Exactly the three members are required, so any extra member rejects the plan. The query's length
// is counted in scalars after trimming.
std::optional<Plan> Plan::parse(const json& arguments) {
  if (!arguments.is_object() || arguments.size() != 3) return std::nullopt;
  const auto tool = arguments.find("tool");
  const auto query = arguments.find("query");
  const auto hours = arguments.find("hours");
  if (tool == arguments.end() || query == arguments.end() || hours == arguments.end()) return std::nullopt;
  if (!tool->is_string() || !query->is_string()) return std::nullopt;
  const auto parsed_tool = kTools.parse(tool->get_ref<const std::string&>());
  if (!parsed_tool) return std::nullopt;
  const std::string_view trimmed = vesk_base::unicode::trim(query->get_ref<const std::string&>());
  if (vesk_base::unicode::count_scalars(trimmed) > kMaxQueryChars) return std::nullopt;
  // Only an integer written as one: 24.0 and 1e2 are numbers with a fraction or exponent.
  std::optional<std::int64_t> window;
  // An unsigned value is bounded before conversion, so a value too large for int64 cannot wrap. A
  // number with a fraction or exponent is neither kind, so window stays empty.
  if (hours->is_number_unsigned()) {
    if (hours->get<std::uint64_t>() <= static_cast<std::uint64_t>(kMaxHours)) window = hours->get<std::int64_t>();
  } else if (hours->is_number_integer()) {
    window = hours->get<std::int64_t>();
  }
  if (!window || *window < kMinHours || *window > kMaxHours) return std::nullopt;
  // The memory tools need a non-empty query; the others may have an empty one.
  if ((*parsed_tool == Tool::memory || *parsed_tool == Tool::current_and_memory) && trimmed.empty()) return std::nullopt;
  return Plan{*parsed_tool, std::string(trimmed), *window};
}

// The schema mirrors parse's checks on the tool names and the hours range, but not the query's
// length.
json schema() {
  json tools = json::array();
  for (const auto& [tool, name] : kTools) tools.push_back(name);
  return {
      {"type", "object"},
      {"additionalProperties", false},
      {"required", json::array({"tool", "query", "hours"})},
      {"properties",
       {
           {"tool", {{"type", "string"}, {"enum", tools}}},
           {"query", {{"type", "string"}}},
           {"hours", {{"type", "integer"}, {"minimum", kMinHours}, {"maximum", kMaxHours}}},
       }},
  };
}

}  // namespace vesk_answer::planner
