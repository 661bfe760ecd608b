#pragma once
// BLAKE3 (unkeyed, 32 bytes of output) fed piece by piece, and the lowercase hexadecimal form of
// a digest: the one home of the hashing behind the stored keys.

#include <blake3.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vesk_types {

using Blake3Digest = std::array<std::uint8_t, BLAKE3_OUT_LEN>;

class Blake3 {
 public:
  Blake3() noexcept { blake3_hasher_init(&state_); }

  Blake3& bytes(std::string_view data) noexcept {
    blake3_hasher_update(&state_, data.data(), data.size());
    return *this;
  }
  Blake3& byte(std::uint8_t value) noexcept {
    blake3_hasher_update(&state_, &value, 1);
    return *this;
  }
  // The value as 8 bytes, least significant first (a signed value in two's complement).
  Blake3& le64(std::uint64_t value) noexcept;

  // The digest of everything fed so far; feeding may go on afterwards.
  Blake3Digest digest() const noexcept;

 private:
  blake3_hasher state_;
};

// Two lowercase hexadecimal digits per byte.
std::string lower_hex(std::span<const std::uint8_t> bytes);

}  // namespace vesk_types
