#pragma once
// The deduplication key of a sighting: 16 lowercase hexadecimal characters naming one
// (source, place, time bucket).

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace vesk_types {

class DedupKey {
 public:
  // BLAKE3 over source, 0x1F, place, 0x1F and the bucket's start time (8 bytes, little-endian);
  // the first 8 bytes of the digest in hexadecimal. An absent text hashes like an empty one. A
  // bucket_ms below 1 hashes at_ms unchanged.
  static DedupKey compute(std::optional<std::string_view> source, std::optional<std::string_view> place,
                          std::int64_t at_ms, std::int64_t bucket_ms);

  // A key read back from the dedup_key column, taken as it is.
  static DedupKey from_stored(std::string text) { return DedupKey(std::move(text)); }

  const std::string& text() const noexcept { return text_; }

  friend bool operator==(const DedupKey&, const DedupKey&) = default;
  friend auto operator<=>(const DedupKey&, const DedupKey&) = default;

 private:
  explicit DedupKey(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

inline std::string_view to_text(const DedupKey& key) noexcept { return key.text(); }

std::ostream& operator<<(std::ostream& os, const DedupKey& key);

}  // namespace vesk_types

template <>
struct std::hash<vesk_types::DedupKey> {
  std::size_t operator()(const vesk_types::DedupKey& key) const noexcept {
    return std::hash<std::string>{}(key.text());
  }
};

template <>
struct fmt::formatter<vesk_types::DedupKey> : fmt::formatter<std::string_view> {
  auto format(const vesk_types::DedupKey& key, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(key.text(), ctx);
  }
};
