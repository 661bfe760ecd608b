// The token estimate.

#include "vesk_graph/inject/tokens.h"

namespace vesk_graph::inject {

std::uint64_t estimate_tokens(std::string_view text) noexcept {
  std::uint64_t ascii = 0;
  std::uint64_t other = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      ++ascii;
    } else if ((byte & 0xC0) != 0x80) {
      ++other;  // a lead byte starts one character; continuation bytes add nothing
    }
  }
  return other + (ascii + 3) / 4;
}

}  // namespace vesk_graph::inject
