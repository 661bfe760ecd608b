#pragma once
// LIKE patterns built from text the store did not choose (an agent's working directory).

#include <string>
#include <string_view>

namespace vesk_store::sessions::detail {

// The escape character the patterns declare with ESCAPE.
inline constexpr char kLikeEscape = '\\';

// The text with "%", "_" and the escape character escaped, so each matches only itself.
inline std::string escape_like(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '%' || c == '_' || c == kLikeEscape) out.push_back(kLikeEscape);
    out.push_back(c);
  }
  return out;
}

}  // namespace vesk_store::sessions::detail
