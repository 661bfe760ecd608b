#pragma once
// Replies that carry deliveries: the agent context, the ledger of context packages, the routing
// verdict and the proactive interjections shown to the user.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vesk_proto/records.h"

namespace vesk_server::proto {

// A delivery as `recent_deliveries` lists it: package id, destination, delivered at, route-reason
// code, token cost, evidence references, items left out.
using DeliveryRow =
    std::tuple<std::string, std::string, std::int64_t, std::int64_t, std::uint64_t, std::uint64_t, std::uint64_t>;

namespace response_kinds {

// How interjections were received in the window, the user's stance per kind, and what was held back.
struct InterjectionSignals {
  static constexpr std::string_view wire = "interjection_signals", variant = "InterjectionSignals";
  std::vector<std::pair<std::string, std::int64_t>> counts;  // [outcome, records]
  std::int64_t shown_today = 0;
  std::vector<std::pair<std::string, std::string>> stances;  // [item kind, "muted" | "encouraged"]
  std::vector<HeldBackItem> held_back;
  static constexpr auto members();
  bool operator==(const InterjectionSignals&) const = default;
};

// The routing rule's verdict (vesk_graph::delivery names its route and reason); nothing is stored.
struct DeliveryDecision {
  static constexpr std::string_view wire = "delivery_decision", variant = "DeliveryDecision";
  std::string route;
  std::string reason;
  static constexpr auto members();
  bool operator==(const DeliveryDecision&) const = default;
};

// The next interjection for the user: a candidate, nothing now, or `unavailable` when routing
// could not be evaluated.
struct SemanticInterjection {
  static constexpr std::string_view wire = "semantic_interjection", variant = "SemanticInterjection";
  std::optional<std::int64_t> node_id;
  std::optional<std::string> label;
  std::optional<std::string> transition;  // always "reopened"
  std::optional<std::string> package_id;
  std::optional<std::string> state_class;  // "commitment", "blocker" or "open_question"
  bool unavailable = false;
  static constexpr auto members();
  bool operator==(const SemanticInterjection&) const = default;
};

// The agent context for one coding-agent session, answered from a context already compiled.
struct Inject {
  static constexpr std::string_view wire = "inject", variant = "Inject";
  bool enabled = false;
  std::optional<std::string> body;
  std::uint64_t tokens = 0;
  std::uint64_t included = 0;
  std::uint64_t withheld = 0;
  std::optional<std::string> package_id;  // present exactly when `body` is
  static constexpr auto members();
  bool operator==(const Inject&) const = default;
};

// The newest deliveries of context packages, newest first.
struct RecentDeliveries {
  static constexpr std::string_view wire = "recent_deliveries", variant = "RecentDeliveries";
  std::vector<DeliveryRow> deliveries;
  static constexpr auto members();
  bool operator==(const RecentDeliveries&) const = default;
};

// One stored context package with everything the delivery ledger knows about it.
struct ContextPackage {
  static constexpr std::string_view wire = "context_package", variant = "ContextPackage";
  std::string package_id;
  std::string scope_key_hash;
  std::string compiler_version;
  std::string policy_version;
  std::int64_t created_at_ms = 0;
  std::optional<std::int64_t> expires_at_ms;
  std::uint64_t token_cost = 0;
  std::vector<std::int64_t> node_ids;
  std::vector<std::int64_t> state_ids;
  std::vector<std::int64_t> frame_ids;
  std::vector<std::int64_t> message_ids;
  std::vector<std::int64_t> sighting_ids;
  std::vector<std::int64_t> contradiction_ids;
  std::vector<std::int64_t> transition_ids;
  std::vector<std::pair<std::string, std::uint64_t>> omissions;  // [reason, count]
  std::vector<std::tuple<std::string, std::int64_t, std::int64_t>> deliveries;  // [destination, code, at]
  std::vector<std::tuple<std::string, std::string, std::int64_t>> outcomes;     // [destination, outcome, at]
  std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t>> receipts;   // [route, reason, decided at]
  static constexpr auto members();
  bool operator==(const ContextPackage&) const = default;
};

// The learned delivery policy: [key, on, set at, source] per stored switch, ordered by key.
struct PolicyStatus {
  static constexpr std::string_view wire = "policy_status", variant = "PolicyStatus";
  std::string policy_version;
  std::vector<std::tuple<std::string, bool, std::int64_t, std::string>> params;
  static constexpr auto members();
  bool operator==(const PolicyStatus&) const = default;
};

// The package recorded for a routed interjection to the user; none for any other route.
struct HumanDelivery {
  static constexpr std::string_view wire = "human_delivery", variant = "HumanDelivery";
  std::optional<std::string> package_id;
  static constexpr auto members();
  bool operator==(const HumanDelivery&) const = default;
};

}  // namespace response_kinds
}  // namespace vesk_server::proto
