// The deduplication key of a sighting: BLAKE3 over its source, its place and the start of its time bucket.
#include "vesk_types/dedup_key.h"

#include <blake3.h>

#include <array>
#include <ostream>

namespace vesk_types {
namespace {

// Start of the bucket holding at_ms (floor, so -1 lands in the bucket before zero). Computed in
// unsigned arithmetic: near the bottom of the range the start lies below INT64_MIN and wraps
// around in two's complement instead of overflowing.
std::int64_t bucket_start(std::int64_t at_ms, std::int64_t bucket_ms) {
  if (bucket_ms < 1) return at_ms;
  std::int64_t rem = at_ms % bucket_ms;
  if (rem < 0) rem += bucket_ms;
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(at_ms) - static_cast<std::uint64_t>(rem));
}

void feed(blake3_hasher& h, std::optional<std::string_view> text) {
  if (text) blake3_hasher_update(&h, text->data(), text->size());
  static constexpr std::uint8_t kUnitSeparator = 0x1F;
  blake3_hasher_update(&h, &kUnitSeparator, 1);
}

}  // namespace

DedupKey DedupKey::compute(std::optional<std::string_view> source, std::optional<std::string_view> place,
                           std::int64_t at_ms, std::int64_t bucket_ms) {
  blake3_hasher h;
  blake3_hasher_init(&h);
  feed(h, source);
  feed(h, place);

  auto start = static_cast<std::uint64_t>(bucket_start(at_ms, bucket_ms));
  std::array<std::uint8_t, 8> le{};
  for (std::size_t i = 0; i < le.size(); ++i) le[i] = static_cast<std::uint8_t>(start >> (8 * i));
  blake3_hasher_update(&h, le.data(), le.size());

  std::array<std::uint8_t, BLAKE3_OUT_LEN> digest{};
  blake3_hasher_finalize(&h, digest.data(), digest.size());

  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(16);
  for (std::size_t i = 0; i < 8; ++i) {
    text.push_back(kHex[digest[i] >> 4]);
    text.push_back(kHex[digest[i] & 0x0F]);
  }
  return DedupKey(std::move(text));
}

std::ostream& operator<<(std::ostream& os, const DedupKey& key) { return os << key.text(); }

}  // namespace vesk_types
