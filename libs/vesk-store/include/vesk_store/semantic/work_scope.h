#pragma once
// Work scopes: the unit of work a context is compiled for, as upserted and as read back.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vesk_store/semantic/specificity.h"
#include "vesk_types/ids.h"

namespace vesk_store::context {

// The input of an upsert. The texts are borrowed for the call.
struct NewWorkScope {
  std::string_view stable_key;
  std::string_view actor_kind;  // "user" or "agent"
  std::optional<std::string_view> actor_id;
  std::optional<std::string_view> objective;
  std::optional<std::string_view> phase;
  std::optional<std::int64_t> session_id;
  std::optional<vesk_types::NodeId> project_node_id;
  std::optional<vesk_types::NodeId> task_node_id;
  std::optional<vesk_types::NodeId> incident_node_id;
  std::int64_t started_at_ms = 0;
  Specificity specificity = Specificity::unresolved;
};

struct WorkScope {
  std::int64_t id = 0;
  std::string stable_key;
  std::string actor_kind;
  std::optional<std::string> actor_id;
  std::optional<std::string> objective;
  std::optional<std::int64_t> session_id;
  std::optional<vesk_types::NodeId> project_node_id;
  std::optional<vesk_types::NodeId> task_node_id;
  std::optional<vesk_types::NodeId> incident_node_id;
  std::optional<std::string> phase;
  std::string specificity;
  std::int64_t started_at_ms = 0;

  friend bool operator==(const WorkScope&, const WorkScope&) = default;
};

}  // namespace vesk_store::context
