#pragma once
// The cipher's raw-key text, x'<64 hex digits>', held only as long as the keying call needs it
// and wiped afterwards.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace vesk_store::conn::detail {

class RawKeyText {
 public:
  static constexpr std::size_t size = 67;

  explicit RawKeyText(std::span<const std::uint8_t, 32> key) noexcept;
  ~RawKeyText();
  RawKeyText(const RawKeyText&) = delete;
  RawKeyText& operator=(const RawKeyText&) = delete;

  const char* data() const noexcept { return text_.data(); }

 private:
  std::array<char, size> text_;
};

}  // namespace vesk_store::conn::detail
