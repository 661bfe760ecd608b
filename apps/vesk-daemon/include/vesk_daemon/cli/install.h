#pragma once
// The installer: the Claude Code session-start hook, the Codex MCP table, the launch agent, the
// command link, the permission report and the history import, printed first and written only
// with --apply.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "vesk_daemon/cli/machine.h"
#include "vesk_daemon/error.h"

namespace vesk_daemon::cli::install {

enum class Agent : std::uint8_t { claude, codex };

struct InstallOptions {
  bool apply = false;
  std::optional<Agent> agent;  // none: every step
};

// --apply anywhere; the word after the first --agent, which must be "claude" or "codex".
Result<InstallOptions> parse_install_options(std::span<const std::string> args);

// What the history import reported.
struct BackfillCounts {
  std::uint64_t sessions = 0;
  std::uint64_t new_sightings = 0;
};
// The history import of `install --apply`; replaceable so tests need no database.
using Backfill = std::function<Result<BackfillCounts>(std::ostream& out)>;
// The real import into the main database.
Result<BackfillCounts> backfill_for_install(std::ostream& out);

// The command's body for the daemon program at `program`.
Result<void> install_at(const std::filesystem::path& program, const Machine& machine, const InstallOptions& options,
                        std::ostream& out, const Backfill& backfill);

// "install" with its arguments (the word first), on the running program and its environment.
Result<void> handle_install_command(std::span<const std::string> args);

// The Codex configuration without the system's current and earlier MCP tables; CRLF becomes LF
// and trailing blank lines collapse to one final newline.
std::string strip_vesk_sections(std::string_view text);

// The four lines of the system's Codex table, the first one empty.
std::string codex_block(const std::filesystem::path& bridge_program);

// The settings with every own session-start entry removed and the hook entry for `hook_program`
// appended; the errors name the part of the document that has the wrong shape.
Result<nlohmann::json> with_hook_entry(nlohmann::json document, const std::filesystem::path& hook_program);

// The path of the running program (/proc/self/exe).
Result<std::filesystem::path> own_program_path();

}  // namespace vesk_daemon::cli::install
