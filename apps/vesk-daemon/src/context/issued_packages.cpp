// The context packages handed to agents that are not yet acknowledged.
#include "vesk_daemon/context/issued_packages.h"

#include <algorithm>
#include <cassert>

namespace vesk_daemon {

// Drops entries whose age exceeds kAckWindowMs. An entry stamped at or after now_ms is always
// kept.
void IssuedPackages::forget_expired(std::int64_t now_ms) {
  std::erase_if(entries_, [&](const Entry& entry) {
    return entry.issued_at_ms < now_ms && now_ms - entry.issued_at_ms > kAckWindowMs;
  });
}

// Reissuing a package removes its old entry and re-adds it at the back. The timestamp is renewed
// and the outstanding count rises by one, so a package issued twice needs two claims. Past
// kCapacity, the front entry, the one added longest ago, is dropped.
void IssuedPackages::issue(std::string_view package_id, std::int64_t now_ms) {
  forget_expired(now_ms);
  std::uint32_t outstanding = 1;
  const auto found = std::ranges::find(entries_, package_id, &Entry::package_id);
  if (found != entries_.end()) {
    outstanding += found->outstanding;
    entries_.erase(found);
  }
  entries_.push_back(Entry{std::string(package_id), now_ms, outstanding});
  if (entries_.size() > kCapacity) entries_.erase(entries_.begin());
  assert(entries_.size() <= kCapacity);
}

// Returns false for an unknown or expired package. Each successful claim uses up one issue, and
// the entry goes when none remain.
bool IssuedPackages::claim(std::string_view package_id, std::int64_t now_ms) {
  forget_expired(now_ms);
  const auto found = std::ranges::find(entries_, package_id, &Entry::package_id);
  if (found == entries_.end()) return false;
  assert(found->outstanding > 0);
  if (--found->outstanding == 0) entries_.erase(found);
  return true;
}

}  // namespace vesk_daemon
