/*
 * Validates and lowers a typed window-title phrase: after trimming it must be non-empty, at most
 * 200 scalars, and free of C0, DEL and C1 control characters.
 */
#include <cstddef>

#include "vesk_base/unicode.h"
#include "vesk_store/blocklist/title_rule.h"

namespace vesk_store::blocklist {

namespace {

constexpr std::size_t kMaxPhraseChars = 200;

bool is_control(char32_t c) { return c < 32 || (c >= 127 && c <= 159); }

}  // namespace

std::optional<std::string> normalize_window_title_rule(std::string_view typed) {
  const std::string_view trimmed = vesk_base::unicode::trim(typed);
  if (trimmed.empty()) return std::nullopt;
  if (vesk_base::unicode::count_scalars(trimmed) > kMaxPhraseChars) return std::nullopt;
  for (std::size_t pos = 0; pos < trimmed.size();) {
    if (is_control(vesk_base::unicode::next(trimmed, pos))) return std::nullopt;
  }
  return vesk_base::unicode::to_lower(trimmed);
}

}  // namespace vesk_store::blocklist
