// Label-vector similarity: which pairs can never be similar, and the blocked all-pairs search
// against a plain pair-by-pair comparison.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <span>
#include <utility>
#include <vector>

#include "vesk_graph/similarity.h"

namespace vesk_graph::similarity {
namespace {

// One row of the cosine table: the two vectors, and the expected cosine or none where the pair
// must give no value; `name` becomes the suffix of the test's name.
struct CosineCase {
  const char* name;
  std::vector<float> a;
  std::vector<float> b;
  std::optional<float> expected;
};

class CosineTable : public ::testing::TestWithParam<CosineCase> {};

// Presence is compared first, so `*c.expected` is read only when both sides hold a value; values
// then agree within 1e-6.
TEST_P(CosineTable, GivesTheCosineOrNone) {
  const auto& c = GetParam();
  const auto got = cosine(c.a, c.b);
  ASSERT_EQ(got.has_value(), c.expected.has_value());
  if (got) {
    EXPECT_NEAR(*got, *c.expected, 1e-6F);
  }
}

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// "SquaredLengthOverflows" holds identical vectors, yet 1e30 squared is 1e60, beyond the float
// maximum of about 3.4e38, so no cosine is expected; a zero vector and unequal lengths give none
// either.
INSTANTIATE_TEST_SUITE_P(
    Similarity, CosineTable,
    ::testing::Values(CosineCase{"Identical", {1, 2, 3}, {1, 2, 3}, 1.0F},
                      CosineCase{"Scaled", {1, 2, 3}, {2, 4, 6}, 1.0F},
                      CosineCase{"Orthogonal", {1, 0}, {0, 5}, 0.0F},
                      CosineCase{"Opposite", {1, 1}, {-1, -1}, -1.0F},
                      CosineCase{"DifferentLengths", {1, 2}, {1, 2, 0}, std::nullopt},
                      CosineCase{"Empty", {}, {}, std::nullopt},
                      CosineCase{"ZeroVector", {0, 0}, {1, 0}, std::nullopt},
                      CosineCase{"SquaredLengthOverflows", {1e30F, 1e30F}, {1e30F, 1e30F}, std::nullopt},
                      CosineCase{"Infinite", {kInf, 1}, {1, 1}, std::nullopt},
                      CosineCase{"NotANumber", {kNaN, 1}, {1, 1}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The first check shows that a cosine equal to the threshold counts as similar; any comparison
// with NaN is false, so a NaN threshold passes no pair.
TEST(Similarity, ANaNThresholdIsNeverReached) {
  EXPECT_TRUE(similar(std::vector<float>{1, 0}, std::vector<float>{1, 0}, 1.0F));
  EXPECT_FALSE(similar(std::vector<float>{1, 0}, std::vector<float>{1, 0}, kNaN));
}

// Vectors near a few directions, so that some pairs pass a high threshold and most do not.
std::vector<std::vector<float>> clumped(std::size_t count, std::size_t length, std::uint64_t seed) {
  // Fixed seed: the same arguments always give the same vectors.
  std::mt19937_64 rng(seed);
  std::normal_distribution<float> noise(0.0F, 1.0F);
  // Four centres drawn from a standard normal; vector i copies centre i % 4 and adds noise of
  // standard deviation 0.3, so 37 vectors fall 10, 9, 9, 9 among the centres.
  std::vector<std::vector<float>> centres(4, std::vector<float>(length));
  for (auto& c : centres) {
    for (auto& x : c) x = noise(rng);
  }
  std::vector<std::vector<float>> out;
  for (std::size_t i = 0; i < count; ++i) {
    auto v = centres[i % centres.size()];
    for (auto& x : v) x += 0.3F * noise(rng);
    out.push_back(std::move(v));
  }
  return out;
}

TEST(Similarity, AllPairsMatchesComparingEachPairAlone) {
  // Lengths that leave a tail after the vector lanes, counts across several blocks, vectors of two
  // lengths mixed, and a zero vector among them.
  for (const std::size_t length : {1U, 7U, 13U, 64U}) {
    auto vectors = clumped(37, length, length);
    // Five vectors one element longer, on their own centres: they can match each other but never a
    // vector of the main set, whose length differs.
    auto others = clumped(5, length + 1, length + 100);
    // The position is 3 * (size % 7) at each insert: sizes 37 to 41 give positions 6, 9, 12, 15
    // and 18, and a later insert never shifts an earlier one.
    for (auto& v : others) vectors.insert(vectors.begin() + 3 * static_cast<std::ptrdiff_t>(vectors.size() % 7), v);
    // Index 10 still holds a vector of the main set; made all zeros, it can be similar to nothing.
    vectors[10].assign(length, 0.0F);
    const std::vector<std::span<const float>> views(vectors.begin(), vectors.end());

    // The reference lists pairs i < j in ascending i, then j, and the comparison below depends on
    // that order.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> expected;
    for (std::uint32_t i = 0; i < views.size(); ++i) {
      for (std::uint32_t j = i + 1; j < views.size(); ++j) {
        if (similar(views[i], views[j], 0.9F)) expected.emplace_back(i, j);
      }
    }
    // Guards against a data set where no pair passes 0.9.
    EXPECT_FALSE(expected.empty()) << length;
    EXPECT_EQ(similar_pairs(views, 0.9F), expected) << "length " << length;
  }
}

}  // namespace
}  // namespace vesk_graph::similarity
