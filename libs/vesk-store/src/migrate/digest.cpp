// The ladder digest: a fingerprint of the rungs' statements, blind to comments and layout.
#include <blake3.h>

#include <fmt/format.h>

#include "vesk_store/migrate.h"

namespace vesk_store::migrate {

namespace detail {

std::string ladder_digest_of(std::span<const Rung> ladder) {
  blake3_hasher hasher;
  blake3_hasher_init(&hasher);
  for (const Rung& rung : ladder) {
    // The version goes in as four little-endian bytes whatever the host's byte order. For example,
    // rung 27 hashes as 1B 00 00 00 ahead of its text, so renumbering a rung changes the digest
    // even when its SQL does not.
    const std::uint8_t version[4] = {
        static_cast<std::uint8_t>(rung.version & 0xFF),
        static_cast<std::uint8_t>((rung.version >> 8) & 0xFF),
        static_cast<std::uint8_t>((rung.version >> 16) & 0xFF),
        static_cast<std::uint8_t>((rung.version >> 24) & 0xFF),
    };
    blake3_hasher_update(&hasher, version, sizeof version);
    const std::string text = normalize_sql(rung.sql);
    blake3_hasher_update(&hasher, text.data(), text.size());
  }
  std::uint8_t out[BLAKE3_OUT_LEN];
  blake3_hasher_finalize(&hasher, out, sizeof out);
  std::string hex;
  hex.reserve(16);
  // Only the first 8 of the 32 hash bytes are kept, giving the 16 hex characters reserved above.
  for (int i = 0; i < 8; ++i) hex += fmt::format("{:02x}", out[i]);
  return hex;
}

}  // namespace detail

std::string ladder_digest() { return detail::ladder_digest_of(LADDER); }

}  // namespace vesk_store::migrate
