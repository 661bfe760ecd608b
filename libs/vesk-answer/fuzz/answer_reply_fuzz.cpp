// Fuzzes the readers of the answer service's replies: the structured answer in a model's text, the
// claims checked against snippets, and the plan of a reply.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_answer/hosted/claims.h"
#include "vesk_answer/hosted/completion.h"
#include "vesk_answer/hosted/plan_response.h"
#include "vesk_answer/redact.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto value = vesk_answer::hosted::structured_json(text);
  if (!value) return 0;
  (void)vesk_answer::hosted::parse_plan_response(*value);
  if (value->is_object() && value->contains("claims")) {
    static const std::vector<std::string> snippets = {"first snippet text", "second snippet [redacted:1]"};
    const auto redacted = vesk_answer::redact::redact("token ghp_0123456789abcdef0123");
    (void)vesk_answer::hosted::claims_from(value->at("claims"), redacted, snippets);
  }
  return 0;
}
