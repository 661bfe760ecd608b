// The session-start hook entry in the Claude Code settings.
#include <nlohmann/json.hpp>

#include "vesk_daemon/cli/agent_files.h"
#include "vesk_daemon/cli/install.h"

namespace vesk_daemon::cli::install {

// Builds the new entry first, then creates "hooks" and "SessionStart" if they are missing and
// fails if either has the wrong type.
Result<nlohmann::json> with_hook_entry(nlohmann::json document, const std::filesystem::path& hook_program) {
  const nlohmann::json entry = {
      {"matcher", "startup|resume|clear|compact"},
      {"hooks", nlohmann::json::array({{{"type", "command"}, {"command", hook_command(hook_program)}}})},
  };
  if (!document.is_object()) return std::unexpected(Error("settings.json is not an object"));
  if (!document.contains("hooks")) document["hooks"] = nlohmann::json::object();
  nlohmann::json& hooks = document["hooks"];
  if (!hooks.is_object()) return std::unexpected(Error("hooks is not an object"));
  if (!hooks.contains("SessionStart")) hooks["SessionStart"] = nlohmann::json::array();
  nlohmann::json& session_start = hooks["SessionStart"];
  if (!session_start.is_array()) return std::unexpected(Error("SessionStart is not an array"));
  // Keeps other entries in their order, drops every entry is_own_hook_entry recognizes and appends
  // the fresh one last. Installing again therefore leaves exactly one entry of ours.
  nlohmann::json kept = nlohmann::json::array();
  for (auto& element : session_start)
    if (!is_own_hook_entry(element)) kept.push_back(std::move(element));
  kept.push_back(entry);
  session_start = std::move(kept);
  return document;
}

}  // namespace vesk_daemon::cli::install
