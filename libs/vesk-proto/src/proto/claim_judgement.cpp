// The three judgements of a claim with their wire and debug names.

#include "vesk_proto/claim_judgement.h"

#include "vesk_base/enum_table.h"

namespace vesk_server::proto {
namespace {

// Wire names are the texts the protocol sends and reads back; claim_judgement_from_wire looks only
// in this table.
constexpr auto kWireNames = vesk_base::enum_table<ClaimJudgement>({
    {ClaimJudgement::FactWrong, "fact_wrong"},
    {ClaimJudgement::SourceUnsupported, "source_unsupported"},
    {ClaimJudgement::Stale, "stale"},
});

// Debug names only show a value and are never parsed.
constexpr auto kDebugNames = vesk_base::enum_table<ClaimJudgement>({
    {ClaimJudgement::FactWrong, "FactWrong"},
    {ClaimJudgement::SourceUnsupported, "SourceUnsupported"},
    {ClaimJudgement::Stale, "Stale"},
});

}  // namespace

std::string_view wire_name(ClaimJudgement judgement) { return kWireNames.text(judgement); }

std::string_view debug_name(ClaimJudgement judgement) { return kDebugNames.text(judgement); }

// Only wire names are looked up, so a debug name such as "Stale" matches no judgement here.
std::optional<ClaimJudgement> claim_judgement_from_wire(std::string_view text) { return kWireNames.parse(text); }

}  // namespace vesk_server::proto
