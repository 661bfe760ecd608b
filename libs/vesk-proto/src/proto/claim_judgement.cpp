#include "vesk_server/proto/claim_judgement.h"

namespace vesk_server::proto {

std::string_view wire_name(ClaimJudgement judgement) {
  switch (judgement) {
    case ClaimJudgement::FactWrong: return "fact_wrong";
    case ClaimJudgement::SourceUnsupported: return "source_unsupported";
    case ClaimJudgement::Stale: return "stale";
  }
  return "fact_wrong";
}

std::string_view debug_name(ClaimJudgement judgement) {
  switch (judgement) {
    case ClaimJudgement::FactWrong: return "FactWrong";
    case ClaimJudgement::SourceUnsupported: return "SourceUnsupported";
    case ClaimJudgement::Stale: return "Stale";
  }
  return "FactWrong";
}

std::optional<ClaimJudgement> claim_judgement_from_wire(std::string_view text) {
  if (text == "fact_wrong") return ClaimJudgement::FactWrong;
  if (text == "source_unsupported") return ClaimJudgement::SourceUnsupported;
  if (text == "stale") return ClaimJudgement::Stale;
  return std::nullopt;
}

}  // namespace vesk_server::proto
