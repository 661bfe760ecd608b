#pragma once
// The six item kinds paired with the id list or set of each, in their fixed order.

#include <array>
#include <cstdint>
#include <string_view>
#include <unordered_set>
#include <type_traits>
#include <utility>
#include <vector>

#include "vesk_engine_store/package.h"

namespace vesk_engine_store::detail {

template <class List>
using KindLists = std::array<std::pair<std::string_view, List*>, 6>;

template <class M>
auto item_lists(M& m) {
  using List = std::remove_reference_t<decltype((m.node_ids))>;
  return KindLists<List>{{{"node", &m.node_ids},
                          {"state", &m.state_ids},
                          {"frame", &m.frame_ids},
                          {"message", &m.message_ids},
                          {"sighting", &m.sighting_ids},
                          {"contradiction", &m.contradiction_ids}}};
}

template <class R>
auto reference_sets(R& r) {
  using Set = std::remove_reference_t<decltype((r.nodes))>;
  return KindLists<Set>{{{"node", &r.nodes},
                         {"state", &r.states},
                         {"frame", &r.frames},
                         {"message", &r.messages},
                         {"sighting", &r.sightings},
                         {"contradiction", &r.contradictions}}};
}

// The list or set of a stored kind; null for a kind outside the six.
template <class List>
List* of_kind(const KindLists<List>& lists, std::string_view kind) {
  for (const auto& [name, list] : lists) {
    if (name == kind) return list;
  }
  return nullptr;
}

}  // namespace vesk_engine_store::detail
