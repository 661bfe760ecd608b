// The labels an embedding pass may send: the privacy rules' filter over the nodes' evidence, then
// the outbound list's own.
#include <utility>

#include "vesk_base/try.h"
#include "vesk_daemon/passes/embed_pass.h"
#include "vesk_graph/serve.h"
#include "vesk_store/store.h"

namespace vesk_daemon {

vesk_store::Result<vesk_embed::outbound::Outbound> embed_outbound(
    vesk_store::StoreReader& store, const vesk_store::blocklist::Blocklist& rules,
    std::vector<vesk_embed::outbound::Outbound::Item> missing) {
  std::vector<vesk_types::NodeId> ids;
  ids.reserve(missing.size());
  for (const auto& [node, label] : missing) ids.push_back(node);
  const auto servable =
      VESK_TRY(vesk_graph::serve::filter_sources_many(store, rules, ids, vesk_graph::serve::kListLimit));
  std::vector<vesk_embed::outbound::Outbound::Item> sendable;
  for (auto& item : missing) {
    const auto found = servable.find(item.first);
    if (found != servable.end() && !found->second.sources.empty()) sendable.push_back(std::move(item));
  }
  return vesk_embed::outbound::Outbound::from_labels(sendable);
}

}  // namespace vesk_daemon
