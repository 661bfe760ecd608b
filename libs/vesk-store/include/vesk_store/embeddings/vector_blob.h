#pragma once
// The stored form of an embedding vector: its 32-bit IEEE-754 floats, each as 4 bytes
// little-endian, concatenated in order with nothing else. The byte order is fixed so that a
// database moved to another machine reads back the same vectors.

#include <cstdint>
#include <span>
#include <vector>

namespace vesk_store::embeddings {

// 4 × vector.size() bytes.
std::vector<std::uint8_t> encode_vector(std::span<const float> vector);
// One float per whole 4-byte group; bytes left over after the last whole group are ignored.
std::vector<float> decode_vector(std::span<const std::uint8_t> bytes);

}  // namespace vesk_store::embeddings
