// The registration section: whether the coding agents' files name the system's programs.
#include <fmt/format.h>

#include <cstdlib>
#include <system_error>

#include <nlohmann/json.hpp>

#include "cli/doctor/report_parts.h"
#include "vesk_daemon/cli/agent_files.h"

namespace vesk_daemon::cli::diagnostics::doctor_report {

namespace {

std::string_view yes_no(bool yes) { return yes ? "yes" : "NO"; }

bool file_contains(const std::filesystem::path& path, std::string_view needle) {
  const auto text = read_text_file(path);
  return text && text->find(needle) != std::string::npos;
}

// A session-start entry that runs the hook program, as the installer writes it; another tool's
// entry that only mentions the name does not count.
bool has_own_session_start_hook(const std::filesystem::path& settings) {
  const auto text = read_text_file(settings);
  if (!text) return false;
  const auto document = parse_settings(*text);
  if (!document || !document->is_object()) return false;
  const auto hooks = document->find("hooks");
  if (hooks == document->end() || !hooks->is_object()) return false;
  const auto session_start = hooks->find("SessionStart");
  if (session_start == hooks->end() || !session_start->is_array()) return false;
  for (const auto& element : *session_start)
    if (is_own_hook_entry(element)) return true;
  return false;
}

}  // namespace

Result<void> registration_section(std::ostream& out) {
  out << "\n\u2500\u2500 registration \u2500\u2500\n";
  const char* home = std::getenv("HOME");
  if (home == nullptr) return std::unexpected(Error("HOME is not set"));
  const AgentFiles files = AgentFiles::under(home);
  out << fmt::format("  claude hook (SessionStart)  {}\n", yes_no(has_own_session_start_hook(files.claude_settings)));
  out << fmt::format("  claude mcp  (pull)          {}\n",
                     yes_no(file_contains(files.claude_user_file, kBridgeProgram)));
  std::error_code ec;
  // Codex counts as installed when its configuration's status can be read.
  const auto codex_status = std::filesystem::status(files.codex_config, ec);
  if (ec || !std::filesystem::exists(codex_status)) {
    out << "  codex               not installed\n";
  } else if (file_contains(files.codex_config, "mcp_servers.vesk")) {
    out << "  codex mcp   (pull)          yes\n";
  } else {
    out << "  codex mcp   (pull)          NO   \u2014 the ChatGPT app rewrites this file; re-run `veskd install --apply`\n";
  }
  return {};
}

}  // namespace vesk_daemon::cli::diagnostics::doctor_report
