// The agent contexts built for particular places.
#include "vesk_daemon/context/scoped_injections.h"

#include <algorithm>
#include <cassert>

namespace vesk_daemon {

// Replaces any entry for the same place key and appends the new one at the back. It then trims
// from the front down to kCapacity, so the least recently put places go first.
void ScopedInjections::put(std::string place_key, std::uint64_t generation, vesk_graph::inject::Injection context) {
  std::erase_if(entries_, [&](const Entry& entry) { return entry.place_key == place_key; });
  entries_.push_back(Entry{std::move(place_key), generation, std::move(context)});
  if (entries_.size() > kCapacity) entries_.erase(entries_.begin(), entries_.end() - kCapacity);
  assert(entries_.size() <= kCapacity);
}

// Both the place key and the generation must match, so a context built under an older generation
// returns nullptr. The pointer stays valid only until the next put changes the vector.
const vesk_graph::inject::Injection* ScopedInjections::find(std::string_view place_key,
                                                            std::uint64_t generation) const {
  const auto found = std::ranges::find_if(
      entries_, [&](const Entry& entry) { return entry.place_key == place_key && entry.generation == generation; });
  return found == entries_.end() ? nullptr : &found->context;
}

// Keys come back in put order, the least recently put first.
std::vector<std::string> ScopedInjections::place_keys() const {
  std::vector<std::string> keys;
  keys.reserve(entries_.size());
  for (const auto& entry : entries_) keys.push_back(entry.place_key);
  return keys;
}

}  // namespace vesk_daemon
