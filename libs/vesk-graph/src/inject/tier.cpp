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
  for (const auto& kind : VESK_TRY(store.node_source_kinds(node))) tier = std::min(tier, tier_of_kind(kind));
  return tier;
}

}  // namespace vesk_graph::inject
