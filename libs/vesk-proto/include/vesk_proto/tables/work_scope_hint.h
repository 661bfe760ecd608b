#pragma once
// The member table of the work scope hint. Included by the codec's users only: the public header
// keeps the type, and its includers do not pay for the table.

#include <tuple>

#include "vesk_proto/member.h"
#include "vesk_proto/work_scope_hint.h"

namespace vesk_server::proto {

// Only the members that have a value are written.
constexpr auto WorkScopeHint::members() {
  return std::tuple{
      optional("agent", &WorkScopeHint::agent).omitted_when_absent(),
      optional("session_id", &WorkScopeHint::session_id).omitted_when_absent(),
      optional("cwd", &WorkScopeHint::cwd).omitted_when_absent(),
      optional("objective", &WorkScopeHint::objective).omitted_when_absent(),
      optional("task_id", &WorkScopeHint::task_id).omitted_when_absent(),
      optional("incident_id", &WorkScopeHint::incident_id).omitted_when_absent(),
  };
}

}  // namespace vesk_server::proto
