#pragma once
// Where sightings were made, remembered between reads of the serving filter. A sighting row is
// never changed, and neither is the provenance of a frame or an agent message (their ids are never
// used twice), so a remembered source stays true while its sighting exists. Which sightings are a
// node's newest is read again on every filter; only their rows are remembered. Forgets drop the
// sightings of the nodes they touch (a sighting id can come back once the newest were deleted).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "vesk_store/blocklist/blocklist.h"
#include "vesk_store/knowledge/sightings.h"
#include "vesk_types/ids.h"

namespace vesk_graph {

class SourceMemo {
  struct Anchor;

 public:
  struct Sighting {
    std::int64_t node_id = 0;
    std::int64_t anchor_id = 0;
    std::int64_t observed_at_ms = 0;
    Anchor* anchor = nullptr;  // its entry in anchors_
  };

  // More sightings than this are cut back to those of the latest read.
  static constexpr std::size_t kCap = 1 << 16;

  const Sighting* find(std::int64_t sighting) const;
  void add(const vesk_store::knowledge::SightingSource& source);
  // The rules of the verdicts to come: verdicts reached under other rules are dropped.
  void judge_under(const vesk_store::blocklist::Blocklist& blocklist);
  // Whether the rules (those of the last judge_under) let the sighting's anchor through; each
  // anchor is decided once per set of rules.
  bool allowed(const Sighting& sighting, const vesk_store::blocklist::Blocklist& blocklist);
  // Drops every sighting of these nodes.
  void forget_nodes(std::span<const vesk_types::NodeId> nodes);
  // Over the cap: keeps only these sightings and their anchors.
  void trim(std::span<const vesk_store::knowledge::NodeSighting> latest);
  std::size_t size() const noexcept { return sightings_.size(); }

 private:
  struct Anchor {
    std::optional<std::string> app_bundle_id;
    std::optional<std::string> app_name;
    std::optional<std::string> window_title;
    std::optional<std::string> document_url;
    std::optional<bool> allowed;  // under rules_
  };
  // Invariant: every sighting's anchor points at the entry of its anchor_id in anchors_.

  std::unordered_map<std::int64_t, Sighting> sightings_;
  std::unordered_map<std::int64_t, Anchor> anchors_;
  // The rules the kept verdicts were reached under.
  std::vector<vesk_store::blocklist::Rule> rules_;
};

}  // namespace vesk_graph
