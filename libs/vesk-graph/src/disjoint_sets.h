#pragma once
// Disjoint sets over the numbers 0..n-1, for joining similar or co-sighted nodes into groups.

#include <cassert>
#include <cstdint>
#include <numeric>
#include <vector>

namespace vesk_graph::detail {

class DisjointSets {
 public:
  explicit DisjointSets(std::uint32_t n) : parent_(n) { std::iota(parent_.begin(), parent_.end(), 0U); }

  // The root of x's set; every number passed on the way is pointed at its grandparent.
  std::uint32_t find(std::uint32_t x) {
    assert(x < parent_.size());
    while (parent_[x] != x) {
      parent_[x] = parent_[parent_[x]];
      x = parent_[x];
    }
    return x;
  }

  // Joins the sets of a and b: the root of b becomes the parent of the root of a.
  void join(std::uint32_t a, std::uint32_t b) {
    const std::uint32_t ra = find(a);
    const std::uint32_t rb = find(b);
    if (ra != rb) parent_[ra] = rb;
  }

  // The sets with their members ascending, in ascending order of their roots.
  std::vector<std::vector<std::uint32_t>> groups() {
    std::vector<std::vector<std::uint32_t>> by_root(parent_.size());
    for (std::uint32_t x = 0; x < parent_.size(); ++x) by_root[find(x)].push_back(x);
    std::erase_if(by_root, [](const auto& g) { return g.empty(); });
    return by_root;
  }

 private:
  std::vector<std::uint32_t> parent_;
};

}  // namespace vesk_graph::detail
