#pragma once
// A retrieval plan: which of thirteen retrieval tools a question needs, its search text and its
// look-back in hours, as the model chooses them through the plan_retrieval tool.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "vesk_base/enum_table.h"

namespace vesk_answer::planner {

enum class Tool : std::uint8_t {
  current_screen,
  current_and_memory,
  work_state,
  app_frequency,
  message_frequency,
  memory,
  agent_history,
  team_precedent,
  attention_history,
  delivery_audit,
  correction_audit,
  privacy,
  unsupported,
};

// The wire names, in the order the schema lists them.
inline constexpr auto kTools = vesk_base::enum_table<Tool>({
    {Tool::current_screen, "current_screen"},
    {Tool::current_and_memory, "current_and_memory"},
    {Tool::work_state, "work_state"},
    {Tool::app_frequency, "app_frequency"},
    {Tool::message_frequency, "message_frequency"},
    {Tool::memory, "memory"},
    {Tool::agent_history, "agent_history"},
    {Tool::team_precedent, "team_precedent"},
    {Tool::attention_history, "attention_history"},
    {Tool::delivery_audit, "delivery_audit"},
    {Tool::correction_audit, "correction_audit"},
    {Tool::privacy, "privacy"},
    {Tool::unsupported, "unsupported"},
});

inline constexpr std::size_t kMaxQueryChars = 500;
inline constexpr std::int64_t kMinHours = 1;
inline constexpr std::int64_t kMaxHours = 720;

struct Plan {
  Tool tool = Tool::unsupported;
  std::string query;  // trimmed, at most 500 characters; never empty for memory and current_and_memory
  std::int64_t hours = 0;  // 1 to 720

  // The plan the tool arguments give: an object of exactly "tool", "query" and "hours" within
  // their bounds; none otherwise.
  static std::optional<Plan> parse(const nlohmann::json& arguments);

  friend bool operator==(const Plan&, const Plan&) = default;
};

// The JSON Schema of the plan_retrieval arguments.
nlohmann::json schema();

}  // namespace vesk_answer::planner
