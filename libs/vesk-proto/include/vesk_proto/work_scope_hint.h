#pragma once
// The work scope a coding-agent session may name when it asks for its context.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vesk_server::proto {

struct WorkScopeHint {
  static constexpr std::string_view record_name = "WorkScopeHint";

  std::optional<std::string> agent;
  std::optional<std::string> session_id;
  std::optional<std::string> cwd;
  std::optional<std::string> objective;
  std::optional<std::int64_t> task_id;
  std::optional<std::int64_t> incident_id;

  static constexpr auto members();
  bool operator==(const WorkScopeHint&) const = default;
};

}  // namespace vesk_server::proto
