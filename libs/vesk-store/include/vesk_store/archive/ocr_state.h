#pragma once
// The text-recognition state of a frame; the text is what frames.ocr_state stores. A new frame
// starts "pending".

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vesk_store::archive {

enum class OcrState : std::uint8_t { pending, done, skipped_unchanged, failed, purged };

inline constexpr std::array<std::string_view, 5> ocr_state_texts = {
    "pending", "done", "skipped_unchanged", "failed", "purged",
};

// The stored text; a value outside the enumeration gives "" (which the table refuses).
constexpr std::string_view text_of(OcrState state) noexcept {
  const auto i = static_cast<std::size_t>(state);
  return i < ocr_state_texts.size() ? ocr_state_texts[i] : std::string_view{};
}

// Exact, case-sensitive match against the stored texts.
constexpr std::optional<OcrState> parse_ocr_state(std::string_view text) noexcept {
  for (std::size_t i = 0; i < ocr_state_texts.size(); ++i) {
    if (ocr_state_texts[i] == text) return static_cast<OcrState>(i);
  }
  return std::nullopt;
}

}  // namespace vesk_store::archive
