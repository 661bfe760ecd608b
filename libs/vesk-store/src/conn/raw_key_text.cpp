#include "conn/raw_key_text.h"

#include <atomic>

namespace vesk_store::conn::detail {

RawKeyText::RawKeyText(std::span<const std::uint8_t, 32> key) noexcept {
  static constexpr char digits[] = "0123456789abcdef";
  text_[0] = 'x';
  text_[1] = '\'';
  for (std::size_t i = 0; i < key.size(); ++i) {
    text_[2 + 2 * i] = digits[key[i] >> 4];
    text_[3 + 2 * i] = digits[key[i] & 0x0f];
  }
  text_[size - 1] = '\'';
}

RawKeyText::~RawKeyText() {
  // Volatile stores: the compiler may not drop them as dead writes.
  volatile char* p = text_.data();
  for (std::size_t i = 0; i < size; ++i) p[i] = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

}  // namespace vesk_store::conn::detail
