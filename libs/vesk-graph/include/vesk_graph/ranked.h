#pragma once
// One ranked node, and the one order in which every ranked list is served: score descending,
// equal scores by ascending node id.

#include <algorithm>
#include <cmath>
#include <vector>

#include "vesk_types/ids.h"

namespace vesk_graph {

struct Ranked {
  vesk_types::NodeId node;
  double score = 0.0;

  friend bool operator==(const Ranked&, const Ranked&) = default;
};

// Whether (a_score, a) is served before (b_score, b). A score that cannot be compared (NaN) comes
// after every number: "counts as equal" cannot be a consistent order, and sorting needs one.
inline bool ranks_before(double a_score, vesk_types::NodeId a, double b_score, vesk_types::NodeId b) noexcept {
  const bool a_nan = std::isnan(a_score);
  const bool b_nan = std::isnan(b_score);
  if (a_nan != b_nan) return b_nan;
  if (!a_nan && a_score != b_score) return a_score > b_score;
  return a < b;
}

// Sorts stably into the served order; `key` gives (score, node) of an element.
template <class T, class Key>
void sort_ranked(std::vector<T>& items, Key key) {
  std::stable_sort(items.begin(), items.end(), [&key](const T& a, const T& b) {
    const Ranked ka = key(a);
    const Ranked kb = key(b);
    return ranks_before(ka.score, ka.node, kb.score, kb.node);
  });
}

inline void sort_ranked(std::vector<Ranked>& items) {
  sort_ranked(items, [](const Ranked& r) { return r; });
}

}  // namespace vesk_graph
