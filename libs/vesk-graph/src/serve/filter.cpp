// The serving filter: checking the newest sightings of nodes against the rules of the moment.

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "vesk_base/try.h"
#include "vesk_graph/serve.h"

namespace vesk_graph::serve {

using vesk_types::NodeId;

namespace {

std::optional<std::string_view> view(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return std::string_view(*text);
}

}  // namespace

vesk_store::Result<std::unordered_map<NodeId, Filtered>> filter_sources_many(
    StoreReader& store, const vesk_store::blocklist::Blocklist& blocklist, std::span<const NodeId> nodes,
    std::uint64_t per_node) {
  const auto rows = VESK_TRY(store.node_source_provenance_many(nodes, per_node));
  std::unordered_map<NodeId, Filtered> out;
  out.reserve(nodes.size());
  for (const NodeId node : nodes) out.try_emplace(node);
  // Nodes seen together share frames, and an anchor always has the same provenance: each anchor
  // is judged once per call.
  std::unordered_map<std::int64_t, bool> allowed_anchor;
  for (const auto& [id, node_rows] : rows) {
    const auto it = out.find(NodeId{id});
    if (it == out.end()) continue;
    Filtered& f = it->second;
    f.sources_truncated = node_rows.size() >= per_node;
    f.sources.reserve(node_rows.size());
    for (const auto& row : node_rows) {
      auto [verdict, first] = allowed_anchor.try_emplace(row.anchor_id, false);
      if (first) {
        // No policy codes, and the secure-field and private-browsing flags unset: only the rules
        // can refuse.
        const vesk_store::blocklist::Subject subject{
            .bundle_id = view(row.app_bundle_id),
            .app_name = view(row.app_name),
            .window_title = view(row.window_title),
            .url = view(row.document_url),
        };
        verdict->second = blocklist.decide(subject) == vesk_store::archive::skip_allowed;
      }
      if (verdict->second) {
        f.sources.push_back(Source{row.anchor_id, row.observed_at_ms});
      } else {
        f.blocked += 1;
      }
    }
  }
  return out;
}

vesk_store::Result<Filtered> filter_sources(StoreReader& store, const vesk_store::blocklist::Blocklist& blocklist,
                                            NodeId node, std::uint64_t per_node) {
  auto many = VESK_TRY(filter_sources_many(store, blocklist, std::span<const NodeId>(&node, 1), per_node));
  const auto it = many.find(node);
  if (it == many.end()) return Filtered{};
  return std::move(it->second);
}

}  // namespace vesk_graph::serve
