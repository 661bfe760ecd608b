// The source tier of a node.

#include "vesk_graph/inject/tier.h"

#include <algorithm>

#include "vesk_base/try.h"
#include "vesk_types/source_kind.h"

namespace vesk_graph::inject {

Tier tier_of_kind(std::string_view source_kind) noexcept {
  const auto kind = vesk_types::SourceKind::parse(source_kind);
  if (!kind) return kWeakestTier;
  switch (kind->value()) {
    case vesk_types::SourceKind::user:
      return 0;
    case vesk_types::SourceKind::agent_session:
      return 1;
    case vesk_types::SourceKind::ax:
    case vesk_types::SourceKind::url:
      return 2;
    case vesk_types::SourceKind::ocr:
      break;
  }
  return kWeakestTier;
}

vesk_store::Result<Tier> top_tier(StoreReader& store, vesk_types::NodeId node) {
  Tier tier = kWeakestTier;
  // Nothing is stronger than tier 0: the first sighting the user made ends the reading.
  VESK_TRY(store.each_source_kind(node, [&tier](std::string_view kind) {
    tier = std::min(tier, tier_of_kind(kind));
    return tier > 0;
  }));
  return tier;
}

}  // namespace vesk_graph::inject
