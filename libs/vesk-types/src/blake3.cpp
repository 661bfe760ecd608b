// BLAKE3 feeding of integers and the hexadecimal form of digests.
#include "vesk_types/blake3.h"

namespace vesk_types {

Blake3& Blake3::le64(std::uint64_t value) noexcept {
  std::array<std::uint8_t, 8> le{};
  for (std::size_t i = 0; i < le.size(); ++i) le[i] = static_cast<std::uint8_t>(value >> (8 * i));
  blake3_hasher_update(&state_, le.data(), le.size());
  return *this;
}

Blake3Digest Blake3::digest() const noexcept {
  Blake3Digest out{};
  blake3_hasher_finalize(&state_, out.data(), out.size());
  return out;
}

std::string lower_hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const std::uint8_t b : bytes) {
    text.push_back(kHex[b >> 4]);
    text.push_back(kHex[b & 0x0F]);
  }
  return text;
}

}  // namespace vesk_types
