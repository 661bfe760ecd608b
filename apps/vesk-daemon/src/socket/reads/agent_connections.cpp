// The four coding-agent tools' folders and registration files, read plainly.
#include "socket/reads/agent_connections.h"

#include <fmt/format.h>

#include <system_error>

#include "vesk_daemon/cli/agent_files.h"
#include "vesk_daemon/cli/shell_quote.h"

namespace vesk_daemon::socket::reads {
namespace {

namespace fs = std::filesystem;

// Any filesystem error, such as a denied permission, counts as not a folder.
bool is_folder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// A plain substring test: a file that merely mentions the name counts.
bool mentions(const fs::path& file, std::string_view name) {
  // An unreadable or missing file counts as not mentioning the name.
  auto text = cli::read_text_file(file);
  return text && text->find(name) != std::string::npos;
}

}  // namespace

std::vector<vesk_server::proto::CliStatus> agent_connections(const fs::path& home, const fs::path& bridge_program) {
  const cli::AgentFiles files = cli::AgentFiles::under(home);
  // Keeps the bridge's folder and swaps only the file name. With an empty bridge path, the daemon
  // is named bare as "vesk-daemon".
  fs::path daemon_program = bridge_program;
  daemon_program.replace_filename(kDaemonProgram);
  // Both paths are shell-quoted, so the suggested commands keep working when a path holds spaces.
  const std::string daemon = cli::shell_quote(daemon_program.string());
  const std::string bridge = cli::shell_quote(bridge_program.string());

  std::vector<vesk_server::proto::CliStatus> clis;
  // Claude Code counts as registered only when its settings mention the hook program and its user
  // file mentions the bridge program.
  clis.push_back({"Claude Code", is_folder(files.claude_dir),
                  mentions(files.claude_settings, cli::kHookProgram) && mentions(files.claude_user_file, cli::kBridgeProgram),
                  fmt::format("{} install --apply --agent claude && claude mcp add --scope user vesk {}", daemon, bridge)});
  // Codex is registered when its config mentions the bridge program.
  clis.push_back({"Codex", is_folder(files.codex_dir), mentions(files.codex_config, cli::kBridgeProgram),
                  fmt::format("{} install --apply --agent codex", daemon)});
  // Cursor and Gemini CLI are only detected by folder: they are always reported unregistered, with
  // no setup command.
  clis.push_back({"Cursor", is_folder(home / ".cursor"), false, ""});
  clis.push_back({"Gemini CLI", is_folder(home / ".gemini"), false, ""});
  return clis;
}

}  // namespace vesk_daemon::socket::reads
