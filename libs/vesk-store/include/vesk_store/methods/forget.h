#pragma once
// Store methods of one family, split into a read half (every handle) and a write half (the
// writer only); see vesk_store/store.h.
//
// Forgetting: everything an entity, a privacy rule or an agent session was seen on, with previews
// whose counts the Forget then reports. Frames go one at a time through Store::redact; forgotten
// message positions leave tombstones so that re-reading a transcript never brings them back.

#include <cstdint>
#include <vector>

#include "vesk_store/error.h"
#include "vesk_store/methods/handles.h"
#include "vesk_types/forget_counts.h"
#include "vesk_types/ids.h"

namespace vesk_store::forget {
// The entity and rule counts are the shared records (aliases in vesk_store/forget/counts.h).
using vesk_types::forget::ForgetEntityCounts;
using vesk_types::forget::ForgetRuleCounts;
struct ForgetSessionCounts;
}  // namespace vesk_store::forget

namespace vesk_store::redact {
struct RuleScope;
}

namespace vesk_store::detail {

class ForgetReads {
 public:
  // Session messages on which the node or anything merged into it was sighted, ascending.
  Result<std::vector<std::int64_t>> messages_of(vesk_types::NodeId node);
  // Frames the rule matches, ascending, folded exactly as the privacy rules' decision folds them.
  Result<std::vector<vesk_types::FrameId>> frames_of_rule(const redact::RuleScope& rule);

  Result<forget::ForgetEntityCounts> forget_entity_preview(vesk_types::NodeId node);
  Result<forget::ForgetRuleCounts> forget_rule_preview(const redact::RuleScope& rule);

 protected:
  ForgetReads() = default;
  ~ForgetReads() = default;

 private:
  // The handle these methods belong to and its connection (defined where the handle is complete).
  StoreReader& self();
  vesk_sqlite::Connection& connection();
};

class ForgetWrites {
 public:
  Result<forget::ForgetEntityCounts> forget_entity(vesk_types::NodeId node, std::int64_t now_ms);
  Result<forget::ForgetRuleCounts> forget_rule(const redact::RuleScope& rule, std::int64_t now_ms);
  // One conversation, in one transaction; it is refused by the session upsert from then on.
  Result<forget::ForgetSessionCounts> forget_session(std::int64_t session_id, std::int64_t now_ms);

 protected:
  ForgetWrites() = default;
  ~ForgetWrites() = default;

 private:
  // The handle these methods belong to and its connection (defined where the handle is complete).
  Store& self();
  vesk_sqlite::Connection& connection();
};

}  // namespace vesk_store::detail
