#pragma once
// Label-vector similarity in 32-bit floats: the cosine of two vectors, and every similar pair of a
// list compared all against all. Vectors of different lengths, empty vectors and vectors of squared
// length 0 (or too large to square) are never similar to anything; neither is a similarity that
// is not a number.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace vesk_graph::similarity {

// dot(a, b) / (sqrt(|a|^2) x sqrt(|b|^2)), or none when the pair can never be similar.
std::optional<float> cosine(std::span<const float> a, std::span<const float> b);

// Whether the cosine exists and is at least `threshold`.
bool similar(std::span<const float> a, std::span<const float> b, float threshold);

// Every pair (i, j), i < j, of positions in `vectors` whose cosine is at least `threshold`,
// ascending by i, then j. The vectors are only read. The work is one pass over both vectors per
// pair of one length, done a block of rows at a time so each row is fetched from memory once per
// block rather than once per pair.
std::vector<std::pair<std::uint32_t, std::uint32_t>> similar_pairs(std::span<const std::span<const float>> vectors,
                                                                    float threshold);

// A fixed set of vectors that vectors streamed past it are compared with, a block of the set at a
// time, each set vector's norm worked out once.
class Probe {
 public:
  explicit Probe(std::vector<std::vector<float>> set);

  std::size_t size() const noexcept { return set_.size(); }
  // Positions in the set, ascending, whose cosine with `v` is at least `threshold`.
  std::vector<std::uint32_t> similar_to(std::span<const float> v, float threshold) const;

 private:
  std::vector<std::vector<float>> set_;
  std::vector<float> norms_;  // 0 for a vector that can never be similar
};

}  // namespace vesk_graph::similarity
