// Cosine similarity and the all-pairs search, with a dot-product kernel that compares one row
// against a block of rows at once.

#include "vesk_graph/similarity.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <map>

namespace vesk_graph::similarity {

namespace {

// Rows compared against each streamed row: 8 rows of 4096 floats (128 KiB) stay in the L2 cache.
constexpr std::size_t kBlock = 8;
// Floats summed side by side: independent partial sums let the compiler use vector registers.
constexpr std::size_t kLanes = 8;
using Lanes = float __attribute__((vector_size(kLanes * sizeof(float))));

// Lanes pass by reference: by value their ABI depends on the instruction set the caller has.
void load(Lanes& v, const float* p) { std::memcpy(&v, p, sizeof v); }

float sum(const Lanes& v) {
  float s = 0.0F;
  for (std::size_t i = 0; i < kLanes; ++i) s += v[i];
  return s;
}

float squared_length(std::span<const float> v) {
  Lanes acc{};
  Lanes x;
  std::size_t k = 0;
  for (; k + kLanes <= v.size(); k += kLanes) {
    load(x, v.data() + k);
    acc += x * x;
  }
  float s = sum(acc);
  for (; k < v.size(); ++k) s += v[k] * v[k];
  return s;
}

// The norm a vector is divided by, or none when it can never be similar.
std::optional<float> usable_norm(std::span<const float> v) {
  if (v.empty()) return std::nullopt;
  const float squared = squared_length(v);
  if (!(squared > 0.0F) || !std::isfinite(squared)) return std::nullopt;
  return std::sqrt(squared);
}

float dot(const float* a, const float* b, std::size_t n) {
  Lanes acc{};
  Lanes x;
  Lanes y;
  std::size_t k = 0;
  for (; k + kLanes <= n; k += kLanes) {
    load(x, a + k);
    load(y, b + k);
    acc += x * y;
  }
  float s = sum(acc);
  for (; k < n; ++k) s += a[k] * b[k];
  return s;
}

// dots[r] = rows[r] . b for every row of the block, all vectors of length n. The eight sums are
// named so that they stay in registers.
#if defined(__x86_64__)
__attribute__((target_clones("arch=x86-64-v3", "default")))
#endif
void block_dots(const float* const* rows, const float* b, std::size_t n, float* dots) {
  static_assert(kBlock == 8);
  Lanes a0{}, a1{}, a2{}, a3{}, a4{}, a5{}, a6{}, a7{};
  Lanes bk;
  Lanes x;
  std::size_t k = 0;
  for (; k + kLanes <= n; k += kLanes) {
    load(bk, b + k);
    load(x, rows[0] + k);
    a0 += x * bk;
    load(x, rows[1] + k);
    a1 += x * bk;
    load(x, rows[2] + k);
    a2 += x * bk;
    load(x, rows[3] + k);
    a3 += x * bk;
    load(x, rows[4] + k);
    a4 += x * bk;
    load(x, rows[5] + k);
    a5 += x * bk;
    load(x, rows[6] + k);
    a6 += x * bk;
    load(x, rows[7] + k);
    a7 += x * bk;
  }
  const std::array<const Lanes*, kBlock> acc{&a0, &a1, &a2, &a3, &a4, &a5, &a6, &a7};
  for (std::size_t r = 0; r < kBlock; ++r) {
    float s = sum(*acc[r]);
    for (std::size_t t = k; t < n; ++t) s += rows[r][t] * b[t];
    dots[r] = s;
  }
}

}  // namespace

std::optional<float> cosine(std::span<const float> a, std::span<const float> b) {
  if (a.size() != b.size()) return std::nullopt;
  const auto na = usable_norm(a);
  const auto nb = usable_norm(b);
  if (!na || !nb) return std::nullopt;
  return dot(a.data(), b.data(), a.size()) / (*na * *nb);
}

bool similar(std::span<const float> a, std::span<const float> b, float threshold) {
  const auto c = cosine(a, b);
  return c && *c >= threshold;
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> similar_pairs(std::span<const std::span<const float>> vectors,
                                                                    float threshold) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
  // Only vectors of one length are compared: group the usable ones by length, in position order.
  std::map<std::size_t, std::vector<std::uint32_t>> by_length;
  std::vector<float> norms(vectors.size(), 0.0F);
  for (std::uint32_t i = 0; i < vectors.size(); ++i) {
    if (const auto n = usable_norm(vectors[i])) {
      norms[i] = *n;
      by_length[vectors[i].size()].push_back(i);
    }
  }
  for (const auto& [n, members] : by_length) {
    std::array<const float*, kBlock> rows{};
    std::array<float, kBlock> dots{};
    for (std::size_t start = 0; start < members.size(); start += kBlock) {
      const std::size_t count = std::min(kBlock, members.size() - start);
      for (std::size_t r = 0; r < count; ++r) rows[r] = vectors[members[start + r]].data();
      // Each later row once against the whole block; pairs inside the block are taken only once.
      for (std::size_t j = start + 1; j < members.size(); ++j) {
        const std::uint32_t b = members[j];
        const std::size_t active = std::min(count, j - start);
        // Rows past the block's end (a short last block) are the streamed row itself, never read back.
        for (std::size_t r = count; r < kBlock; ++r) rows[r] = vectors[b].data();
        block_dots(rows.data(), vectors[b].data(), n, dots.data());
        for (std::size_t r = 0; r < active; ++r) {
          const std::uint32_t a = members[start + r];
          const float c = dots[r] / (norms[a] * norms[b]);
          if (c >= threshold) out.emplace_back(a, b);
        }
      }
    }
  }
  std::ranges::sort(out);
  return out;
}

Probe::Probe(std::vector<std::vector<float>> set) : set_(std::move(set)), norms_(set_.size(), 0.0F) {
  for (std::size_t i = 0; i < set_.size(); ++i) norms_[i] = usable_norm(set_[i]).value_or(0.0F);
}

std::vector<std::uint32_t> Probe::similar_to(std::span<const float> v, float threshold) const {
  std::vector<std::uint32_t> out;
  const auto nv = usable_norm(v);
  if (!nv) return out;
  // The usable set vectors of v's length, in position order, compared a block at a time.
  std::array<const float*, kBlock> rows{};
  std::array<std::uint32_t, kBlock> at{};
  std::array<float, kBlock> dots{};
  std::size_t filled = 0;
  const auto flush = [&] {
    for (std::size_t r = filled; r < kBlock; ++r) rows[r] = v.data();
    block_dots(rows.data(), v.data(), v.size(), dots.data());
    for (std::size_t r = 0; r < filled; ++r) {
      if (dots[r] / (norms_[at[r]] * *nv) >= threshold) out.push_back(at[r]);
    }
    filled = 0;
  };
  for (std::uint32_t i = 0; i < set_.size(); ++i) {
    if (norms_[i] == 0.0F || set_[i].size() != v.size()) continue;
    rows[filled] = set_[i].data();
    at[filled] = i;
    if (++filled == kBlock) flush();
  }
  if (filled > 0) flush();
  return out;
}

}  // namespace vesk_graph::similarity
