#pragma once
// Where a label splits into pieces: the separators that both the per-piece counts and the
// misread-part test use.

namespace vesk_store::knowledge {

// ASCII only, so splitting bytes never cuts a multi-byte character.
constexpr bool is_label_separator(char c) noexcept {
  return c == ' ' || c == '-' || c == '.' || c == '/' || c == '_';
}

}  // namespace vesk_store::knowledge
