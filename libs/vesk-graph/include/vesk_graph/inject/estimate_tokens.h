#pragma once
// The one token estimate of the system: every character at or above U+0080 is a token, ASCII
// characters count four to a token, rounded up. Header-only, so that programs that link no store
// (the MCP bridge) count the same way.

#include <cstdint>
#include <string_view>

namespace vesk_graph::inject {

// `text` is valid UTF-8 (texts are checked where they enter); each non-ASCII character is
// counted at its lead byte.
constexpr std::uint64_t estimate_tokens(std::string_view text) noexcept {
  std::uint64_t ascii = 0, other = 0;
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 0x80) ++ascii;
    else if ((byte & 0xC0) != 0x80) ++other;
  }
  return other + (ascii + 3) / 4;
}

}  // namespace vesk_graph::inject
