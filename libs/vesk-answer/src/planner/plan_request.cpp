// Asking the answer service which retrieval a question needs.

#include <nlohmann/json.hpp>

#include "hosted/json_text.h"
#include "hosted/prompts.h"
#include "hosted/service_request.h"
#include "planner/failure_sentence.h"
#include "vesk_answer/hosted/hosted.h"
#include "vesk_answer/hosted/plan_response.h"
#include "vesk_answer/redact.h"
#include "vesk_base/try.h"
#include "vesk_base/unicode.h"

namespace vesk_answer::hosted {
namespace {

using nlohmann::json;

// The limit is counted in scalars of the question before redaction.
constexpr std::size_t kMaxQuestionChars = 4000;
constexpr std::uint64_t kPlanTimeoutSecs = 15;
constexpr std::size_t kMaxPlanReplyBytes = 16'384;
constexpr std::string_view kTool = "plan_retrieval";

// Members are added in any order, since json_text::write sorts them.
json plan_body(const Config& config, std::string_view redacted_question) {
  json body = json::object();
  body["max_tokens"] = 400;
  body["messages"] = json::array({
      {{"role", "system"}, {"content", prompts::planner}},
      {{"role", "user"}, {"content", redacted_question}},
  });
  body["model"] = config.model;
  body["parallel_tool_calls"] = false;
  // tool_choice forces the one function, and parallel_tool_calls asks for a single call, which
  // parse_plan_response requires.
  body["tool_choice"] = {{"type", "function"}, {"function", {{"name", kTool}}}};
  body["tools"] = json::array({{
      {"type", "function"},
      {"function",
       {
           {"description", "Select the required data tool"},
           {"name", kTool},
           {"parameters", planner::schema()},
           {"strict", true},
       }},
  }});
  return body;
}

}  // namespace

std::expected<planner::Plan, std::string> Hosted::plan(std::string_view question) const {
  if (!config_.enabled || vesk_base::unicode::count_scalars(question) > kMaxQuestionChars)
    return sentence("Question planning is unavailable.");
  VESK_TRY(ensure_enrolled());

  // Placeholders are never put back into a plan: the pairs are dropped here.
  const std::string redacted = redact::redact(question).text;
  ServiceRequest request;
  request.url = config_.url;
  // The bearer view refers to credential_, which lives as long as the answerer making the request.
  request.bearer = credential_;
  request.body = json_text::write(plan_body(config_, redacted));
  request.timeout_secs = kPlanTimeoutSecs;
  request.max_reply_bytes = kMaxPlanReplyBytes;
  const auto reply = post_json(request);
  // An oversized reply has its own sentence. Any other transport failure and any HTTP status of
  // 400 or above share the retry sentence.
  if (!reply && reply.error().kind == vesk_http::FailureKind::TooLarge) return sentence("Question plan was too large.");
  if (!reply || reply->status >= 400) return sentence("I couldn\u2019t plan this question. Please try again.");
  // The body's UTF-8 is checked before parsing.
  if (!vesk_base::unicode::is_valid_utf8(reply->body)) return sentence("Could not read question plan.");
  const auto value = json_text::read(reply->body);
  if (!value) return sentence("Invalid question plan.");
  return parse_plan_response(*value);
}

}  // namespace vesk_answer::hosted
