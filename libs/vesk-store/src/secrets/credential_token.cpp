#include "secrets/line_detectors.h"
#include "secrets/text_scan.h"
#include "vesk_store/secrets.h"

namespace vesk_store::secrets::steps {
namespace {

// Characters that glue a token into its surroundings: KEY="ghp_...", f(sk-...), {"k":"AKIA..."}.
constexpr bool is_piece_separator(char c) noexcept {
  switch (c) {
    case '=': case '?': case '"': case '&': case '\'': case '(': case ')': case ',':
    case ':': case ';': case '[': case ']': case '{': case '}':
      return true;
    default:
      return false;
  }
}

std::optional<std::uint8_t> credential(std::string_view text) {
  if (token_prefix(text)) return detector::vendor_token;
  if (aws_access_key(text)) return detector::aws_identifier;
  return std::nullopt;
}

}  // namespace

std::optional<std::uint8_t> credential_token(std::string_view trimmed) {
  scan::Tokens tokens(trimmed);
  std::string_view token;
  while (tokens.next(token)) {
    const std::string_view core = scan::word_core(token);
    if (auto index = credential(core)) return index;

    std::size_t start = 0;
    for (std::size_t i = 0; i <= core.size(); ++i) {
      if (i < core.size() && !is_piece_separator(core[i])) continue;
      const std::string_view piece = scan::word_core(core.substr(start, i - start));
      start = i + 1;
      if (piece.size() > 7) {
        if (auto index = credential(piece)) return index;
      }
    }
  }
  return std::nullopt;
}

}  // namespace vesk_store::secrets::steps
