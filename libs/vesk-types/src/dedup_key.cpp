// The deduplication key of a sighting: BLAKE3 over its source, its place and the start of its time bucket.
#include "vesk_types/dedup_key.h"

#include <ostream>

#include "vesk_types/blake3.h"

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

void feed(Blake3& h, std::optional<std::string_view> text) {
  if (text) h.bytes(*text);
  static constexpr std::uint8_t kUnitSeparator = 0x1F;
  h.byte(kUnitSeparator);
}

}  // namespace

DedupKey DedupKey::compute(std::optional<std::string_view> source, std::optional<std::string_view> place,
                           std::int64_t at_ms, std::int64_t bucket_ms) {
  Blake3 h;
  feed(h, source);
  feed(h, place);
  h.le64(static_cast<std::uint64_t>(bucket_start(at_ms, bucket_ms)));
  const Blake3Digest digest = h.digest();
  return DedupKey(lower_hex(std::span(digest).first(8)));
}

std::ostream& operator<<(std::ostream& os, const DedupKey& key) { return os << key.text(); }

}  // namespace vesk_types
