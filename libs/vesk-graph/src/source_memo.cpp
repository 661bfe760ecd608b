// Remembered sources of the serving filter: sightings, their anchors' provenance and verdicts.

#include "vesk_graph/source_memo.h"

#include <cassert>
#include <string_view>
#include <unordered_set>

#include "vesk_store/archive/skip_reason.h"

namespace vesk_graph {

namespace {

// Wraps the held string without copying it, so the view is only valid while the anchor that owns
// the string lives; the subject built from these views is used within one decide call.
std::optional<std::string_view> view(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return std::string_view(*text);
}

}  // namespace

// Points into sightings_; it is null for an unknown id, and stops being valid when forget_nodes
// erases that sighting or trim rebuilds the map.
const SourceMemo::Sighting* SourceMemo::find(std::int64_t sighting) const {
  const auto it = sightings_.find(sighting);
  return it == sightings_.end() ? nullptr : &it->second;
}

// The first sighting of an anchor id fixes that anchor's window fields and keeps its cached
// verdict; later sightings of the same anchor do not refresh them.
void SourceMemo::add(const vesk_store::knowledge::SightingSource& source) {
  const auto& row = source.row;
  // An unordered_map keeps its elements in place, so the pointer outlives later insertions.
  Anchor& anchor =
      anchors_.try_emplace(row.anchor_id, Anchor{row.app_bundle_id, row.app_name, row.window_title, row.document_url, {}})
          .first->second;
  // A sighting id added again replaces the earlier entry, taking the new node, time and anchor.
  sightings_.insert_or_assign(source.sighting_id,
                              Sighting{source.node_id, row.anchor_id, row.observed_at_ms, &anchor});
}

// Verdicts are cached per anchor for one rule set; only when the rules differ from the last ones
// seen are all of them cleared, so the next allowed call decides again.
void SourceMemo::judge_under(const vesk_store::blocklist::Blocklist& blocklist) {
  if (blocklist.rules() == rules_) return;
  rules_ = blocklist.rules();
  for (auto& [id, a] : anchors_) a.allowed.reset();
}

// Requires judge_under to have been called with this same blocklist, as the assert checks; all
// sightings of one anchor share a single decide call.
bool SourceMemo::allowed(const Sighting& sighting, const vesk_store::blocklist::Blocklist& blocklist) {
  assert(sighting.anchor != nullptr && blocklist.rules() == rules_);
  Anchor& a = *sighting.anchor;
  if (!a.allowed) {
    // No policy codes, and the secure-field and private-browsing flags unset: only the rules can
    // refuse.
    const vesk_store::blocklist::Subject subject{
        .bundle_id = view(a.app_bundle_id),
        .app_name = view(a.app_name),
        .window_title = view(a.window_title),
        .url = view(a.document_url),
    };
    // Only skip_allowed counts as allowed; every other skip reason refuses the anchor.
    a.allowed = blocklist.decide(subject) == vesk_store::archive::skip_allowed;
  }
  return *a.allowed;
}

// Only sightings are erased; their anchors stay in anchors_ until a trim drops them.
void SourceMemo::forget_nodes(std::span<const vesk_types::NodeId> nodes) {
  if (nodes.empty() || sightings_.empty()) return;
  std::unordered_set<std::int64_t> gone;
  for (const auto node : nodes) gone.insert(node.value);
  std::erase_if(sightings_, [&gone](const auto& s) { return gone.contains(s.second.node_id); });
}

// Below the cap on both maps nothing happens; otherwise only the sightings named in latest that
// are still known survive, with their anchors.
void SourceMemo::trim(std::span<const vesk_store::knowledge::NodeSighting> latest) {
  if (sightings_.size() <= kCap && anchors_.size() <= kCap) return;
  std::unordered_map<std::int64_t, Sighting> kept_sightings;
  std::unordered_map<std::int64_t, Anchor> kept_anchors;
  for (const auto& p : latest) {
    const auto s = sightings_.find(p.sighting_id);
    if (s == sightings_.end()) continue;
    Sighting kept = s->second;
    // Each kept sighting is pointed at the anchor's copy in the new map, since the old anchors are
    // destroyed when anchors_ is replaced; try_emplace copies each anchor once, so its sightings
    // share it and it keeps its cached verdict.
    kept.anchor = &kept_anchors.try_emplace(kept.anchor_id, *kept.anchor).first->second;
    kept_sightings.insert_or_assign(p.sighting_id, kept);
  }
  // Move assignment hands the nodes over without reallocating them, so the anchor pointers set
  // above stay valid.
  sightings_ = std::move(kept_sightings);
  anchors_ = std::move(kept_anchors);
}

}  // namespace vesk_graph
