// Encoding and decoding of stored vectors, little-endian whatever the host.

#include "vesk_store/embeddings/vector_blob.h"

#include <bit>
#include <cstddef>
#include <cstdint>

namespace vesk_store::embeddings {

// Each float takes four bytes, least significant byte first: 1.0f, whose bits are 0x3F800000, is
// stored as 00 00 80 3F on any host.
std::vector<std::uint8_t> encode_vector(std::span<const float> vector) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(vector.size() * 4);
  for (float f : vector) {
    const auto bits = std::bit_cast<std::uint32_t>(f);
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(bits >> shift));
  }
  return bytes;
}

std::vector<float> decode_vector(std::span<const std::uint8_t> bytes) {
  std::vector<float> vector;
  vector.reserve(bytes.size() / 4);
  // Trailing bytes that cannot fill a whole float are ignored: a 10-byte blob decodes to 2 floats,
  // and an empty blob to an empty vector.
  for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    const std::uint32_t bits = static_cast<std::uint32_t>(bytes[i]) | (static_cast<std::uint32_t>(bytes[i + 1]) << 8) |
                               (static_cast<std::uint32_t>(bytes[i + 2]) << 16) |
                               (static_cast<std::uint32_t>(bytes[i + 3]) << 24);
    vector.push_back(std::bit_cast<float>(bits));
  }
  return vector;
}

}  // namespace vesk_store::embeddings
