#pragma once
// What the user says is wrong with one claim of an answer.

#include <optional>
#include <string_view>

namespace vesk_server::proto {

enum class ClaimJudgement : unsigned char {
  FactWrong,          // "fact_wrong": the claim states something false
  SourceUnsupported,  // "source_unsupported": the cited sources do not support it
  Stale,              // "stale": true once, outdated now
};

std::string_view wire_name(ClaimJudgement judgement);
std::string_view debug_name(ClaimJudgement judgement);
// Exact, case-sensitive match of a wire string.
std::optional<ClaimJudgement> claim_judgement_from_wire(std::string_view text);

}  // namespace vesk_server::proto
