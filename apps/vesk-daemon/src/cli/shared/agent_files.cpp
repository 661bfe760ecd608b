// The coding agents' files: their paths, plain reads and writes, backups and the own-entry rule.
#include "vesk_daemon/cli/agent_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "vesk_base/read_file.h"
#include "vesk_base/unique_fd.h"
#include "vesk_daemon/cli/shell_quote.h"

namespace vesk_daemon::cli {

namespace fs = std::filesystem;

// claude_user_file sits directly in home beside the .claude directory, not inside it.
AgentFiles AgentFiles::under(const fs::path& home) {
  return AgentFiles{
      .claude_dir = home / ".claude",
      .claude_settings = home / ".claude/settings.json",
      .claude_user_file = home / ".claude.json",
      .codex_dir = home / ".codex",
      .codex_config = home / ".codex/config.toml",
  };
}

// Reads at most kMaxAgentFileBytes of a regular file; any failure is reported with the path in
// front.
Result<std::string> read_text_file(const fs::path& path) {
  auto text = vesk_base::read_regular_file(path, kMaxAgentFileBytes);
  if (!text) return std::unexpected(Error(fmt::format("{}: {}", path.string(), text.error().text())));
  return std::move(*text);
}

namespace {

// Thrown from the parse callback to stop parsing; it is caught apart from the JSON reader's own
// errors.
struct TooDeep {};

}  // namespace

Result<nlohmann::json> parse_settings(std::string_view text) {
  try {
    // The callback runs for each parse event with the current depth; past kMaxSettingsDepth it
    // aborts the parse, and otherwise returning true keeps every value.
    return nlohmann::json::parse(text, [](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
      if (depth > kMaxSettingsDepth) throw TooDeep{};
      return true;
    });
  } catch (const TooDeep&) {
    return std::unexpected(Error(fmt::format("settings.json nests deeper than {} levels", kMaxSettingsDepth)));
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(Error(e.what()));
  }
}

// The file is truncated, or created with mode 0644 less the umask, before writing; write may take
// only part of the text, so the loop continues from where it stopped and retries after EINTR. A
// failure partway leaves a shortened file.
Result<void> write_text_file(const fs::path& path, std::string_view text) {
  vesk_base::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!fd) return std::unexpected(Error(vesk_base::IoError::from_errno(errno, path.string())));
  while (!text.empty()) {
    const ssize_t n = ::write(fd.get(), text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(Error(vesk_base::IoError::from_errno(errno, path.string())));
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// The backup name adds ".vesk-backup" after the existing extension: settings.json becomes
// settings.json.vesk-backup, and a file with no extension such as config becomes
// config.vesk-backup.
fs::path backup_path_of(const fs::path& file) {
  fs::path backup = file;
  const std::string extension = file.extension().string();  // ".json"
  backup.replace_extension(extension + ".vesk-backup");
  return backup;
}

// With skip_existing an existing backup is left as it is without error, so the backup always holds
// the first version seen.
Result<void> back_up_once(const fs::path& file) {
  std::error_code ec;
  fs::copy_file(file, backup_path_of(file), fs::copy_options::skip_existing, ec);
  if (ec) return std::unexpected(Error(file.string() + ": " + ec.message()));
  return {};
}

// The path is quoted as one shell word, the form single_word_program reads back.
std::string hook_command(const fs::path& path) { return shell_word(path.string()); }

namespace {

// The program a hook command runs when it is one shell word: a bare word, or one single-quoted
// word in shell_quote's form; none for anything else (a command line with arguments, a pipeline).
std::optional<std::string> single_word_program(std::string_view command) {
  if (command.empty()) return std::nullopt;
  if (command.front() != '\'') {
    // An unquoted command is accepted only with no blank or shell special character: /usr/bin/tool
    // passes, while "tool --x" fails at the space.
    if (command.find_first_of(" \t\n;&|<>()$`\\\"'*?[]#~{}!") != std::string_view::npos) return std::nullopt;
    return std::string(command);
  }
  // Quoted runs are joined, each '"'"' between them adding one quote: 'it'"'"'s' reads back as
  // it's.
  std::string word;
  std::size_t i = 0;
  while (i < command.size()) {
    // Expect a single-quoted run, then either the end or the '"'"' escape of one quote.
    if (command[i] != '\'') return std::nullopt;
    const std::size_t close = command.find('\'', i + 1);
    if (close == std::string_view::npos) return std::nullopt;
    word.append(command.substr(i + 1, close - i - 1));
    i = close + 1;
    if (i == command.size()) return word;
    if (command.substr(i, 3) != "\"'\"") return std::nullopt;
    word += '\'';
    i += 3;
  }
  // Reached only when the command ends right after a '"'"' escape, as in 'a'"'"', which is
  // refused.
  return std::nullopt;
}

// Only the file name is compared, so our hook program or the earlier one counts wherever its
// directory is.
bool runs_hook_program(std::string_view command) {
  const auto program = single_word_program(command);
  if (!program) return false;
  const std::string name = fs::path(*program).filename().string();
  return name == kHookProgram || name == kEarlierHookProgram;
}

}  // namespace

// An element is ours when its "hooks" array holds at least one object whose string "command" runs
// one of our hook programs; hooks that are not objects are skipped, and a missing or non-array
// "hooks" means not ours.
bool is_own_hook_entry(const nlohmann::json& element) {
  if (!element.is_object()) return false;
  const auto hooks = element.find("hooks");
  if (hooks == element.end() || !hooks->is_array()) return false;
  for (const auto& hook : *hooks) {
    if (!hook.is_object()) continue;
    const auto command = hook.find("command");
    if (command != hook.end() && command->is_string() && runs_hook_program(command->get_ref<const std::string&>()))
      return true;
  }
  return false;
}

// Two-space indent, non-ASCII characters written as they are, invalid UTF-8 replaced instead of
// throwing, and a final newline added.
std::string settings_text(const nlohmann::json& document) {
  // nlohmann's objects keep their keys sorted by byte order.
  return document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace vesk_daemon::cli
