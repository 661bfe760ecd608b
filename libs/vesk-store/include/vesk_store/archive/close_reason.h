#pragma once
// Why a capture segment was closed; the text is what segments.closed_reason stores.

#include <cstdint>

#include "vesk_base/enum_table.h"

namespace vesk_store::archive {

enum class CloseReason : std::uint8_t { rotate, display_lost, idle_stop, lock, sleep, shutdown };

// The stored texts; matched exactly and case-sensitively.
inline constexpr auto close_reasons = vesk_base::enum_table<CloseReason>({
    {CloseReason::rotate, "rotate"},
    {CloseReason::display_lost, "display_lost"},
    {CloseReason::idle_stop, "idle_stop"},
    {CloseReason::lock, "lock"},
    {CloseReason::sleep, "sleep"},
    {CloseReason::shutdown, "shutdown"},
});

}  // namespace vesk_store::archive
