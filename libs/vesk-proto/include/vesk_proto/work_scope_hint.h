#pragma once
// The work scope a coding-agent session may name when it asks for its context.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "vesk_proto/member.h"

namespace vesk_server::proto {

struct WorkScopeHint {
  static constexpr std::string_view record_name = "WorkScopeHint";

  std::optional<std::string> agent;
  std::optional<std::string> session_id;
  std::optional<std::string> cwd;
  std::optional<std::string> objective;
  std::optional<std::int64_t> task_id;
  std::optional<std::int64_t> incident_id;

  // Only the members that have a value are written.
  static constexpr auto members() {
    return std::tuple{
        optional("agent", &WorkScopeHint::agent).omitted_when_absent(),
        optional("session_id", &WorkScopeHint::session_id).omitted_when_absent(),
        optional("cwd", &WorkScopeHint::cwd).omitted_when_absent(),
        optional("objective", &WorkScopeHint::objective).omitted_when_absent(),
        optional("task_id", &WorkScopeHint::task_id).omitted_when_absent(),
        optional("incident_id", &WorkScopeHint::incident_id).omitted_when_absent(),
    };
  }
  bool operator==(const WorkScopeHint&) const = default;
};

}  // namespace vesk_server::proto
