// Fuzzes the readers of the answer service's replies: the whole body of an answer reply (with and
// without corrections) and of a plan reply, and the structured answer in a model's text on its own.
// No crash, no escaping exception; what comes out keeps the readers' promises.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "hosted/answer_reply.h"
#include "hosted/json_text.h"
#include "vesk_answer/hosted/claims.h"
#include "vesk_answer/hosted/completion.h"
#include "vesk_answer/hosted/plan_response.h"
#include "vesk_answer/redact.h"

namespace {

using namespace vesk_answer;

// Every claim cites snippets that were sent; readings come in pairs from the claim's own sources.
void check(const std::expected<Answer, AnswerError>& answer, const Ask& ask) {
  if (!answer) return;
  if (answer->text.empty()) __builtin_trap();
  for (const Claim& claim : answer->claims) {
    if (claim.text.empty() || (claim.alternatives.size() != 0 && claim.alternatives.size() != 2)) __builtin_trap();
    for (const std::size_t source : claim.sources)
      if (source >= ask.snippets.size()) __builtin_trap();
    for (const Interpretation& reading : claim.alternatives)
      if (std::ranges::find(claim.sources, reading.source) == claim.sources.end()) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  static const redact::Redacted redacted = redact::redact("snippets with ghp_0123456789abcdef0123 in them");
  static const Ask plain{.question = "what did I ship?",
                         .snippets = {"first snippet text", "second snippet [redacted:1]"},
                         .captured_at_ms = {5}};
  static const Ask corrected = [] {
    Ask ask = plain;
    ask.corrections = {Correction{.feedback_id = 1, .kind = "fact_wrong", .claim = "You shipped it.",
                                  .rejected_sources = {}, .cutoff_ms = 0},
                       Correction{.feedback_id = 2, .kind = "stale", .claim = "first snippet",
                                  .rejected_sources = {0}, .cutoff_ms = 10}};
    return ask;
  }();
  check(hosted::answer_from_reply(text, plain, redacted), plain);
  check(hosted::answer_from_reply(text, corrected, redacted), corrected);

  if (const auto reply = hosted::json_text::read(text)) (void)hosted::parse_plan_response(*reply);

  // The model's text read directly, as the fuzzer finds it easier to shape than a whole reply.
  const auto value = hosted::structured_json(text);
  if (value && value->is_object() && value->contains("claims"))
    (void)hosted::claims_from(value->at("claims"), redacted, plain.snippets);
  return 0;
}
