#pragma once
// Store methods of one family, split into a read half (every handle) and a write half (the
// writer only); see vesk_store/store.h.
//
// Open items (tasks and open questions) and the nodes made from the relation extractor's
// readings: resolving and reopening items with their event trail, the audit table of every
// lifecycle reading, and what stands under a (type, label) before a node is created from a reading.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "vesk_store/error.h"
#include "vesk_store/methods/handles.h"
#include "vesk_types/ids.h"

namespace vesk_store::knowledge {
class ExistingNode;
struct LifecycleObservation;
}  // namespace vesk_store::knowledge

namespace vesk_store::detail {

class OpenItemsReads {
 public:
  // The newest observations first, at most `limit` (a negative limit is none).
  Result<std::vector<knowledge::LifecycleObservation>> lifecycle_observations(std::int64_t limit);
  // A resolved (not merged) task or open question whose label, or an alias, is the trimmed,
  // lowercased text; the most recently resolved one when several are.
  Result<std::optional<vesk_types::NodeId>> resolved_open_item_id_by_label_or_alias(std::string_view label);
  // What stands under the type and the trimmed, lowercased label.
  Result<knowledge::ExistingNode> existing_node(std::string_view node_type, std::string_view label);

 protected:
  OpenItemsReads() = default;
  ~OpenItemsReads() = default;

 private:
  // The handle these methods belong to and its connection (defined where the handle is complete).
  StoreReader& self();
  vesk_sqlite::Connection& connection();
};

class OpenItemsWrites {
 public:
  // Resolves ("resolved") or reopens ("reopened") a task or open question as of `at_ms`, appending
  // the change to its events. True when the item changed; false for any other state, another
  // node type, a missing node, or nothing to change.
  Result<bool> set_open_item_lifecycle(vesk_types::NodeId node, std::string_view state,
                                       vesk_types::FrameId source_frame, std::int64_t at_ms);
  // Keeps the audit row of one reading (label trimmed, confidence clamped to 0..1). False, with
  // nothing written, for an unknown state or outcome, or when the frame already has a row for the
  // same label, type and state.
  Result<bool> record_lifecycle_observation(std::string_view label, std::string_view node_type,
                                            std::string_view requested_state, std::string_view outcome,
                                            double confidence, std::optional<vesk_types::NodeId> matched_node,
                                            vesk_types::FrameId source_frame, std::int64_t observed_at_ms);
  // Finds or creates the node of the type and label and records its sighting on the frame, in one
  // transaction; gives the node id. A retired node of the same type and label is not revived.
  Result<vesk_types::NodeId> create_node_from_reading(std::string_view node_type, std::string_view label,
                                                      vesk_types::FrameId frame, std::string_view extractor,
                                                      double confidence, std::int64_t now_ms);

 protected:
  OpenItemsWrites() = default;
  ~OpenItemsWrites() = default;

 private:
  // The handle these methods belong to and its connection (defined where the handle is complete).
  Store& self();
  vesk_sqlite::Connection& connection();
};

}  // namespace vesk_store::detail
