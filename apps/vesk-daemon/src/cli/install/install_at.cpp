// The installer's body: everything computed and printed first, written only with --apply.
#include <fmt/format.h>
#include <fmt/ostream.h>

#include <iostream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "vesk_base/try.h"
#include "vesk_daemon/cli/agent_files.h"
#include "vesk_daemon/cli/diagnostics.h"
#include "vesk_daemon/cli/install.h"
#include "vesk_daemon/cli/launch_agent.h"
#include "vesk_daemon/cli/shell_quote.h"

namespace vesk_daemon::cli::install {

namespace fs = std::filesystem;

namespace {

// Returned, before anything is written, by every run without --apply.
constexpr std::string_view kDryRun = "\nDry run. Nothing was written. Re-run with --apply.\n";

Result<void> create_dirs(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return std::unexpected(Error(fmt::format("{}: {}", dir.string(), ec.message())));
  return {};
}

Result<nlohmann::json> read_settings(const fs::path& path) {
  const std::string text = VESK_TRY(read_text_file(path));
  return parse_settings(text);
}

// Follows symlinks, so a dangling link counts as missing here, while present() counts it as there.
bool metadata_readable(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::status(p, ec)) && !ec;
}

bool present(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec)) && !ec;
}

}  // namespace

Result<void> install_at(const fs::path& program, const Machine& machine, const InstallOptions& options,
                        std::ostream& out, const Backfill& backfill) {
  // Checked again here because install_at takes its Machine from the caller.
  if (!machine.home) return std::unexpected(Error("HOME is not set"));
  const fs::path folder = program.parent_path();
  if (folder.empty()) return std::unexpected(Error("no install directory"));
  const fs::path hook_program = folder / kHookProgram;
  const fs::path bridge_program = folder / kBridgeProgram;
  if (!metadata_readable(hook_program) || !metadata_readable(bridge_program))
    return std::unexpected(Error(fmt::format("vesk-hook and vesk-mcp must sit beside veskd; looked in {}", folder.string())));
  const AgentFiles files = AgentFiles::under(*machine.home);
  // With no --agent every step runs. --agent claude runs only the Claude steps, and --agent codex
  // only the Codex ones.
  const bool every_step = !options.agent;
  const bool claude = every_step || options.agent == Agent::claude;
  const bool codex_chosen = options.agent == Agent::codex;

  nlohmann::json document = nlohmann::json::object();
  // Starts from an empty object when Claude is not chosen or its settings file is absent.
  if (claude && present(files.claude_settings)) document = VESK_TRY(read_settings(files.claude_settings));
  document = VESK_TRY(with_hook_entry(std::move(document), hook_program));
  const std::string settings = settings_text(document);

  if (claude) {
    fmt::print(out, "--- {} (SessionStart hook) ---\n{}", files.claude_settings.string(), settings);
    fmt::print(out, "--- claude MCP ---\nclaude mcp add --scope user vesk {}\n", shell_quote(bridge_program.string()));
  }

  std::optional<std::string> codex_text;
  // Codex is handled when chosen explicitly, even with no config file yet. In an every-step run it
  // is handled only if the config already exists.
  if ((every_step || codex_chosen) && (codex_chosen || present(files.codex_config))) {
    std::string existing;
    if (present(files.codex_config)) existing = VESK_TRY(read_text_file(files.codex_config));
    const std::string block = codex_block(bridge_program);
    // Our old sections are stripped before the new block is appended, so repeated runs leave a
    // single table.
    codex_text = strip_vesk_sections(existing) + block;
    fmt::print(out, "--- {} (codex MCP) ---{}\n", files.codex_config.string(), block);
    out << "note: the ChatGPT app writes this file too. If it rewrites the file, this section goes with it — "
           "re-run `veskd install --apply` and restart Codex.\n";
  } else {
    out << "--- codex --- not installed; skipping\n";
  }

  // The launch agent, command link and permission report run only in every-step runs; they take
  // `apply` themselves and print what they would do. A failed backfill is printed and does not
  // stop the writes that follow.
  if (every_step) {
    VESK_TRY(write_launch_agent(program, options.apply, machine, out));
    install_command_alias(program, options.apply, machine, out);
    diagnostics::report_permissions(program, out);
    if (!options.apply) {
      out << kDryRun;
      return {};
    }
    out << "\n--- backfill ---\n";
    if (auto counts = backfill(out)) {
      fmt::print(out, "{} session(s), {} new sighting(s)\n", counts->sessions, counts->new_sightings);
    } else {
      fmt::print(out, "backfill skipped: {}\n", counts.error().text());
    }
  } else if (!options.apply) {
    out << kDryRun;
    return {};
  }

  // Files are written only past the dry-run returns, Codex first. Each existing file gets a backup
  // before it is overwritten.
  if (codex_text) {
    VESK_TRY(create_dirs(files.codex_dir));
    if (present(files.codex_config)) VESK_TRY(back_up_once(files.codex_config));
    VESK_TRY(write_text_file(files.codex_config, *codex_text));
    fmt::print(out, "wrote {} (backup alongside)\n", files.codex_config.string());
  }
  if (claude) {
    if (present(files.claude_settings)) VESK_TRY(back_up_once(files.claude_settings));
    VESK_TRY(create_dirs(files.claude_dir));
    VESK_TRY(write_text_file(files.claude_settings, settings));
    fmt::print(out, "\nwrote {} (backup alongside)\n", files.claude_settings.string());
    out << "Now run the `claude mcp add` line above — registering MCP is theirs to do, not ours.\n";
  }
  return {};
}

}  // namespace vesk_daemon::cli::install
