// The plan in the service's reply, each way it can be missing named by its own sentence.

#include "vesk_answer/hosted/plan_response.h"

#include <nlohmann/json.hpp>

#include "hosted/json_text.h"
#include "planner/failure_sentence.h"

namespace vesk_answer::hosted {
namespace {

using nlohmann::json;

bool non_empty_object(const json& value) { return value.is_object() && !value.empty(); }

}  // namespace

// Each check that fails returns its own sentence, and only the first choice is read. A "length"
// finish is reported as incomplete before the message is looked at.
std::expected<planner::Plan, std::string> parse_plan_response(const json& reply) {
  constexpr std::string_view kMissing = "Missing question plan.";
  if (!reply.is_object()) return sentence(kMissing);
  const auto choices = reply.find("choices");
  if (choices == reply.end() || !choices->is_array() || choices->empty() || !non_empty_object((*choices)[0]))
    return sentence(kMissing);
  const json& choice = (*choices)[0];
  if (const auto finish = choice.find("finish_reason"); finish != choice.end() && *finish == "length")
    return sentence("Incomplete question plan.");
  const auto message = choice.find("message");
  if (message == choice.end() || !non_empty_object(*message)) return sentence(kMissing);
  const auto calls = message->find("tool_calls");
  if (calls == message->end() || !calls->is_array()) return sentence(kMissing);

  // Zero calls and more than one call are both refused.
  if (calls->size() != 1) return sentence("Invalid question tool.");
  const json& call = (*calls)[0];
  // find is called only on an object; for any other call, end() stands in so the next test fails.
  const auto function = call.is_object() ? call.find("function") : call.end();
  if (!call.is_object() || function == call.end() || !function->is_object() ||
      function->value("name", json()) != "plan_retrieval")
    return sentence("Invalid question tool.");

  const auto arguments = function->find("arguments");
  // The arguments are JSON text inside a JSON string, read a second time with the same nesting
  // bound.
  if (arguments == function->end() || !arguments->is_string()) return sentence("Missing plan arguments.");
  const auto parsed = json_text::read(arguments->get_ref<const std::string&>());
  if (!parsed) return sentence("Invalid plan arguments.");
  auto plan = planner::Plan::parse(*parsed);
  // A parse that is well-formed but refused by Plan::parse gets its own sentence.
  if (!plan) return sentence("Unsupported question plan.");
  return std::move(*plan);
}

}  // namespace vesk_answer::hosted
