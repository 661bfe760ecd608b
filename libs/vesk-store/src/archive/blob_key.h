#pragma once
// The identity of a recognised line: the first 16 bytes of the BLAKE3 hash of its UTF-8 bytes,
// exactly as recognised (no trimming, no case folding).

#include <array>
#include <cstdint>
#include <string_view>

namespace vesk_store::archive::detail {

using BlobKey = std::array<std::uint8_t, 16>;

BlobKey blob_key(std::string_view text) noexcept;

}  // namespace vesk_store::archive::detail
