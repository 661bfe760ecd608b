// The answer request's body and the structured answer in the model's text.

#include "vesk_answer/hosted/completion.h"

#include "json_text.h"
#include "prompts.h"
#include "vesk_base/unicode.h"

namespace vesk_answer::hosted {
namespace {

using nlohmann::json;

constexpr std::string_view kTool = "submit_cited_answer";

// Every object forbids extra members and requires all its properties; source numbers start at 1 to
// match the one-based snippet numbering, and alternatives hold at most two readings.
json cited_answer_schema() {
  const json source_number = {{"type", "integer"}, {"minimum", 1}};
  const json interpretation = {
      {"type", "object"},
      {"properties", {{"text", {{"type", "string"}}}, {"quote", {{"type", "string"}}}, {"source", source_number}}},
      {"required", json::array({"text", "quote", "source"})},
      {"additionalProperties", false},
  };
  const json claim = {
      {"type", "object"},
      {"properties",
       {
           {"text", {{"type", "string"}}},
           {"alternatives", {{"type", "array"}, {"maxItems", 2}, {"items", interpretation}}},
           {"sources", {{"type", "array"}, {"items", source_number}}},
       }},
      {"required", json::array({"text", "sources", "alternatives"})},
      {"additionalProperties", false},
  };
  return {
      {"type", "object"},
      {"properties", {{"claims", {{"type", "array"}, {"items", claim}}}}},
      {"required", json::array({"claims"})},
      {"additionalProperties", false},
  };
}

}  // namespace

// One constant names the tool in both tool_choice and the tool definition, so the forced choice
// always names the declared tool.
json completion_body(const Config& config, std::string_view redacted_user_message) {
  json body = json::object();
  body["max_tokens"] = config.max_tokens;
  body["messages"] = json::array({
      {{"role", "system"}, {"content", prompts::answer}},
      {{"role", "user"}, {"content", redacted_user_message}},
  });
  body["model"] = config.model;
  body["reasoning_effort"] = "none";
  body["tool_choice"] = {{"type", "function"}, {"function", {{"name", kTool}}}};
  body["tools"] = json::array({{
      {"type", "function"},
      {"function",
       {
           {"description", "Return the answer as claims with direct snippet citations."},
           {"name", kTool},
           {"parameters", cited_answer_schema()},
           {"strict", true},
       }},
  }});
  return body;
}

std::expected<json, std::string> structured_json(std::string_view text) {
  const std::string_view trimmed = vesk_base::unicode::trim(text);
  // A whole text that parses as an object is used as is; one that parses as a JSON string is
  // decoded and read again, whatever that second value turns out to be.
  if (auto whole = json_text::read(trimmed)) {
    if (whole->is_string()) return json_text::read(whole->get_ref<const std::string&>());
    if (whole->is_object()) return std::move(*whole);
  }
  // Otherwise, as for an array, prose or fenced text around the object, the span from the first
  // opening to the last closing brace is read; "} {" has them in the wrong order and fails.
  const auto open = trimmed.find('{');
  const auto close = trimmed.rfind('}');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open)
    return std::unexpected(std::string("no JSON object in the text"));
  return json_text::read(trimmed.substr(open, close - open + 1));
}

}  // namespace vesk_answer::hosted
