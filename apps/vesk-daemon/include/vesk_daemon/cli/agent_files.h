#pragma once
// The coding agents' files under HOME that the installer edits and the uninstaller, the doctor and
// the connections request read, with the rules for what in them is the system's own.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "vesk_daemon/error.h"

namespace vesk_daemon::cli {

// The companion programs beside the daemon program.
inline constexpr std::string_view kHookProgram = "vesk-hook";
inline constexpr std::string_view kBridgeProgram = "vesk-mcp";
// The hook program's earlier name, still recognised as the system's own.
inline constexpr std::string_view kEarlierHookProgram = "qiv-hook";

struct AgentFiles {
  std::filesystem::path claude_dir;       // ~/.claude
  std::filesystem::path claude_settings;  // ~/.claude/settings.json
  std::filesystem::path claude_user_file; // ~/.claude.json (Claude Code's own; never edited)
  std::filesystem::path codex_dir;        // ~/.codex
  std::filesystem::path codex_config;     // ~/.codex/config.toml

  static AgentFiles under(const std::filesystem::path& home);
};

// The most of an agent's file that is read: settings and configurations are small.
inline constexpr std::size_t kMaxAgentFileBytes = 16u << 20;
// The deepest nesting a settings document may have: writing it back recurses once per level.
inline constexpr int kMaxSettingsDepth = 256;

// The whole file; the error carries the system's message, or says the file is too large.
Result<std::string> read_text_file(const std::filesystem::path& path);

// The settings text as a JSON document; the error is the parser's message, or says the document
// nests too deeply.
Result<nlohmann::json> parse_settings(std::string_view text);

// Writes the text over the file (created when missing); the error carries the system's message.
Result<void> write_text_file(const std::filesystem::path& path, std::string_view text);

// The backup beside a file: its extension replaced by "<extension>.vesk-backup"
// (settings.json -> settings.json.vesk-backup).
std::filesystem::path backup_path_of(const std::filesystem::path& file);

// Copies the file to its backup unless a backup is already there: the first backup holds the
// user's own version, which a later run must not replace with one of ours.
Result<void> back_up_once(const std::filesystem::path& file);

// The session-start command that runs the hook program at `path`: the path itself, quoted for the
// shell that Claude Code runs it with when it needs quoting.
std::string hook_command(const std::filesystem::path& path);

// Whether an element of the settings' "SessionStart" array is the system's own: one of its
// commands runs a program named vesk-hook (or its earlier name), as hook_command writes it. Other
// tools' entries that merely mention the name are not ours.
bool is_own_hook_entry(const nlohmann::json& element);

// The settings document as the installer writes it: two-blank indents, keys in ascending byte
// order, and one final newline.
std::string settings_text(const nlohmann::json& document);

}  // namespace vesk_daemon::cli
