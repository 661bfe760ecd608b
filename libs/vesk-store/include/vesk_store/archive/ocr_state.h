#pragma once
// The text-recognition state of a frame; the text is what frames.ocr_state stores. A new frame
// starts "pending".

#include <cstdint>

#include "vesk_base/enum_table.h"

namespace vesk_store::archive {

enum class OcrState : std::uint8_t { pending, done, skipped_unchanged, failed, purged };

// The stored texts; matched exactly and case-sensitively.
inline constexpr auto ocr_states = vesk_base::enum_table<OcrState>({
    {OcrState::pending, "pending"},
    {OcrState::done, "done"},
    {OcrState::skipped_unchanged, "skipped_unchanged"},
    {OcrState::failed, "failed"},
    {OcrState::purged, "purged"},
});

}  // namespace vesk_store::archive
