// The uninstaller's dialogue: the list with sizes, the typed confirmation, the removal, the
// agents' registrations and the closing report.
#include <fmt/format.h>
#include <fmt/ostream.h>

#include <algorithm>
#include <iostream>
#include <vector>

#include <nlohmann/json.hpp>

#include "vesk_base/unicode.h"
#include "vesk_daemon/cli/agent_files.h"
#include "vesk_daemon/cli/install.h"
#include "vesk_daemon/cli/uninstall.h"
#include "vesk_store/uninstall.h"

namespace vesk_daemon::cli::install {

namespace fs = std::filesystem;
using vesk_store::uninstall::Item;

namespace {

// kMegabyte is 1,048,576 (2^20) bytes, so sizes are shown in binary megabytes: 3,145,728 bytes
// prints as "3.0 MB".
constexpr double kMegabyte = 1048576.0;
// The reply is compared with this only after vesk_base::unicode::trim. Letters and the inner space
// must otherwise match exactly.
constexpr std::string_view kConfirmation = "delete everything";

// Prints one line per planned item. A path with a known size gets an 8-wide, right-aligned size
// column. Every other line is indented by the same width so the names line up. Any item that is
// neither a Path nor a Keychain entry is read as a LaunchAgent.
void print_item(const Item& item, std::ostream& out) {
  if (item.is<Item::Path>()) {
    const auto& p = item.get<Item::Path>();
    // A size of zero prints no size column, so the path stands alone in the name column.
    if (p.size_bytes > 0) {
      fmt::print(out, "  {:>8.1f} MB  {}\n", static_cast<double>(p.size_bytes) / kMegabyte, p.path.string());
    } else {
      fmt::print(out, "             {}\n", p.path.string());
    }
  } else if (item.is<Item::Keychain>()) {
    fmt::print(out, "             Keychain: {}\n", item.get<Item::Keychain>().service);
  } else {
    const auto& a = item.get<Item::LaunchAgent>();
    fmt::print(out, "             {}  ({})\n", a.plist.string(), a.loaded ? "running — will be stopped" : "not running");
  }
}

// Takes the own session-start entries out of the settings; a note when the file was rewritten.
std::optional<std::string> remove_claude_hook(const AgentFiles& files) {
  auto text = read_text_file(files.claude_settings);
  if (!text) return std::nullopt;
  auto parsed = parse_settings(*text);
  // Settings that cannot be read, do not parse, or are not a JSON object are left untouched and
  // give no note.
  if (!parsed || !parsed->is_object()) return std::nullopt;
  nlohmann::json& document = *parsed;
  const auto hooks = document.find("hooks");
  if (hooks == document.end() || !hooks->is_object()) return std::nullopt;
  const auto session_start = hooks->find("SessionStart");
  if (session_start == hooks->end() || !session_start->is_array()) return std::nullopt;
  const std::size_t before = session_start->size();
  auto& entries = session_start->get_ref<nlohmann::json::array_t&>();
  // Only entries that is_own_hook_entry recognises are dropped. The other session-start entries
  // keep their order.
  std::erase_if(entries, [](const nlohmann::json& e) { return is_own_hook_entry(e); });
  // If nothing matched, the file is neither backed up nor rewritten.
  if (entries.size() == before) return std::nullopt;
  (void)back_up_once(files.claude_settings);
  // A failed write returns no note, so the report never claims a removal that did not happen.
  if (!write_text_file(files.claude_settings, settings_text(document))) return std::nullopt;
  return fmt::format("removed the vesk hook from {}", files.claude_settings.string());
}

// Follows the same pattern on the Codex config as plain text. Whether any vesk sections existed is
// judged only by comparing the stripped text with the original.
std::optional<std::string> remove_codex_table(const AgentFiles& files) {
  auto text = read_text_file(files.codex_config);
  if (!text) return std::nullopt;
  const std::string stripped = strip_vesk_sections(*text);
  if (stripped == *text) return std::nullopt;
  (void)back_up_once(files.codex_config);
  if (!write_text_file(files.codex_config, stripped)) return std::nullopt;
  return fmt::format("removed the vesk MCP server from {}", files.codex_config.string());
}

}  // namespace

// Runs in this order: plan, print, confirm, remove, clean the agent files, report. When yes is set
// the question is skipped entirely. Declining returns success after printing that nothing was
// removed.
Result<void> uninstall_at(const Machine& machine, bool yes, std::istream& in, std::ostream& out) {
  // A missing or non-UTF-8 home fails before anything is printed or removed.
  if (!machine.home) return std::unexpected(Error("environment variable not found"));
  if (!vesk_base::unicode::is_valid_utf8(machine.home->string()))
    return std::unexpected(Error("environment variable was not valid unicode"));
  const fs::path& home = *machine.home;
  const std::vector<Item> plan = vesk_store::uninstall::plan(home, machine.system);

  out << "This removes vesk and everything it has stored.\n\n";
  std::uint64_t total_bytes = 0;
  for (const Item& item : plan) {
    print_item(item, out);
    // Only Path items add to the total. Keychain and LaunchAgent items count for nothing in the MB
    // figure.
    if (item.is<Item::Path>()) total_bytes += item.get<Item::Path>().size_bytes;
  }
  fmt::print(out, "\n  {:.1f} MB of screenshots, text and history.\n", static_cast<double>(total_bytes) / kMegabyte);
  out << "  Nothing here is recoverable afterwards. There is no backup: the\n"
         "  frames directory and the database are excluded from Time Machine\n"
         "  by design (ADR-0006).\n";

  if (!yes) {
    out << "\nType `delete everything` to confirm: ";
    out.flush();
    std::string answer;
    // A read that fails without bad(), such as end of input, leaves the answer empty. An empty
    // answer fails the comparison and ends as "nothing was removed". Only a bad stream is reported
    // as an error.
    if (!std::getline(in, answer) && in.bad()) return std::unexpected(Error("could not read the answer"));
    if (!vesk_base::unicode::is_valid_utf8(answer))
      return std::unexpected(Error("stream did not contain valid UTF-8"));
    if (vesk_base::unicode::trim(answer) != kConfirmation) {
      out << "nothing was removed\n";
      return {};
    }
  }

  // run returns the items actually removed, which may be fewer than planned. The report below
  // counts these, not the plan.
  const std::vector<Item> removed = vesk_store::uninstall::run(plan, machine.system);
  const AgentFiles files = AgentFiles::under(home);
  std::vector<std::string> notes;
  if (auto note = remove_claude_hook(files)) notes.push_back(std::move(*note));
  if (auto note = remove_codex_table(files)) notes.push_back(std::move(*note));
  // This file is only searched, never edited. A mention of either server name adds a note telling
  // how to remove it.
  if (auto text = read_text_file(files.claude_user_file);
      text && (text->find("vesk-mcp") != std::string::npos || text->find("qiv-mcp") != std::string::npos)) {
    notes.emplace_back(
        "~/.claude.json still lists a vesk MCP server; remove it with `claude mcp remove vesk` (this command does "
        "not edit that file)");
  }

  const auto keychain_count =
      static_cast<std::size_t>(std::ranges::count_if(removed, [](const Item& i) { return i.is<Item::Keychain>(); }));
  // Every removed item that is not a Keychain item counts as a path, launch agents included. For
  // example, 5 removed with 2 Keychain items prints "3 path(s) and 2 Keychain item(s)".
  fmt::print(out, "\nremoved {} path(s) and {} Keychain item(s)\n", removed.size() - keychain_count, keychain_count);
  for (const std::string& note : notes) fmt::print(out, "{}\n", note);
  // An empty plan never prints this warning.
  if (!plan.empty() && keychain_count == 0) {
    out << "Keychain items were KEPT because something could not be removed — run this again rather than deleting "
           "the database by hand.\n";
  }
  out << "The app bundle itself is wherever you put it — drag it to the Trash.\n";
  return {};
}

Result<void> handle_uninstall_command(std::span<const std::string> args) {
  // "--yes" counts at any position in the argument list.
  const bool yes = std::ranges::find(args, "--yes") != args.end();
  auto result = uninstall_at(Machine::from_environment(), yes, std::cin, std::cout);
  // Flushed whether or not the uninstall succeeded.
  std::cout.flush();
  return result;
}

}  // namespace vesk_daemon::cli::install
