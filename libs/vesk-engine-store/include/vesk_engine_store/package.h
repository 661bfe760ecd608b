#pragma once
// Context packages: the manifest of one compiled agent context (ids, never content), its
// deliveries, and the forms in which they are read back.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace vesk_engine_store {

// The six item kinds, in the order they are walked everywhere.
inline constexpr std::string_view ITEM_KINDS[] = {"node", "state", "frame", "message", "sighting", "contradiction"};

// The ranking features of one injected node or state item.
struct ItemFeature {
  std::string_view item_kind;  // static text: "node" or "state"
  std::int64_t open_id = 0;
  std::int64_t score_millis = 0;
  std::int64_t rank = 0;
  std::int64_t tier = 0;
  std::int64_t section = 0;
  bool truncated = false;

  bool operator==(const ItemFeature&) const = default;
};

// `ItemFeature { item_kind: "node", open_id: 5, ... truncated: false }`, as the inspection command prints it.
std::string debug(const ItemFeature& feature);

// How many candidates of one reason a package left out.
struct Omission {
  std::string reason;
  std::size_t count = 0;

  bool operator==(const Omission&) const = default;
};

// The package to record; the caller keeps it for the length of the call.
struct PackageManifest {
  std::string package_id;
  std::string scope_key_hash;
  std::string compiler_version;
  std::string policy_version;
  std::int64_t created_at_ms = 0;
  std::optional<std::int64_t> expires_at_ms;
  std::size_t token_cost = 0;
  std::vector<std::int64_t> node_ids;
  std::vector<std::int64_t> state_ids;
  std::vector<std::int64_t> frame_ids;
  std::vector<std::int64_t> message_ids;
  std::vector<std::int64_t> sighting_ids;
  std::vector<std::int64_t> contradiction_ids;
  std::vector<Omission> omissions;
  std::vector<ItemFeature> features;
};

// One hand-over of a package.
struct PackageDelivery {
  bool human = false;  // true: to the user ("human"); false: to the coding agent ("agent")
  std::int64_t route_reason = 0;
  std::int64_t delivered_at_ms = 0;
};

struct InspectedDelivery {
  std::string destination;
  std::int64_t route_reason = 0;
  std::int64_t delivered_at_ms = 0;

  bool operator==(const InspectedDelivery&) const = default;
};

struct InspectedReceipt {
  std::int64_t route = 0;
  std::int64_t reason_code = 0;
  std::int64_t decided_at_ms = 0;

  bool operator==(const InspectedReceipt&) const = default;
};

// A package read back whole.
struct PackageInspection {
  std::string package_id;
  std::string scope_key_hash;
  std::string compiler_version;
  std::string policy_version;
  std::int64_t created_at_ms = 0;
  std::optional<std::int64_t> expires_at_ms;
  std::size_t token_cost = 0;
  std::vector<std::int64_t> node_ids;  // each list ascending
  std::vector<std::int64_t> state_ids;
  std::vector<std::int64_t> frame_ids;
  std::vector<std::int64_t> message_ids;
  std::vector<std::int64_t> sighting_ids;
  std::vector<std::int64_t> contradiction_ids;
  std::vector<std::int64_t> transition_ids;  // covered by any delivery, distinct, ascending
  std::vector<Omission> omissions;           // by reason
  std::vector<InspectedDelivery> deliveries;
  std::vector<ItemFeature> features;
  std::vector<InspectedReceipt> receipts;
};

// One recent delivery with the size of its package.
struct DeliverySummary {
  std::string package_id;
  std::string destination;
  std::int64_t delivered_at_ms = 0;
  std::int64_t route_reason = 0;
  std::size_t token_cost = 0;
  std::int64_t created_at_ms = 0;
  std::size_t item_count = 0;
  std::size_t omitted_count = 0;

  bool operator==(const DeliverySummary&) const = default;
};

// Ids of the main database, one set per item kind plus the semantic transitions.
struct PackageReferences {
  std::unordered_set<std::int64_t> nodes;
  std::unordered_set<std::int64_t> states;
  std::unordered_set<std::int64_t> frames;
  std::unordered_set<std::int64_t> messages;
  std::unordered_set<std::int64_t> sightings;
  std::unordered_set<std::int64_t> contradictions;
  std::unordered_set<std::int64_t> transitions;

  bool operator==(const PackageReferences&) const = default;
};

}  // namespace vesk_engine_store
