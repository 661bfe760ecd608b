#pragma once
// Labels read from the screen are compared trimmed and fully lowercased; the display label keeps
// the trimmed text's case.

#include <string>
#include <string_view>

#include "vesk_base/unicode.h"

namespace vesk_store::open_items::detail {

inline std::string_view display_label(std::string_view text) noexcept { return vesk_base::unicode::trim(text); }

inline std::string normalised_label(std::string_view text) {
  return vesk_base::unicode::to_lower(vesk_base::unicode::trim(text));
}

}  // namespace vesk_store::open_items::detail
