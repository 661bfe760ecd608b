#pragma once
// Why a frame's pixels were removed; the text is what frames.redaction_reason stores.

#include <cstdint>

#include "vesk_base/enum_table.h"

namespace vesk_store::redact {

enum class RedactionReason : std::uint8_t { retention, budget, blocklist_retro, user, policy_unavailable };

// The stored texts; matched exactly and case-sensitively.
inline constexpr auto redaction_reasons = vesk_base::enum_table<RedactionReason>({
    {RedactionReason::retention, "retention"},
    {RedactionReason::budget, "budget"},
    {RedactionReason::blocklist_retro, "blocklist_retro"},
    {RedactionReason::user, "user"},
    {RedactionReason::policy_unavailable, "policy_unavailable"},
});

}  // namespace vesk_store::redact
