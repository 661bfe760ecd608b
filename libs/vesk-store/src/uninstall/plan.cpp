// Listing what an uninstall removes, with sizes, before anything is touched.

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "vesk_store/uninstall.h"

namespace vesk_store::uninstall {

namespace fs = std::filesystem;

namespace {

// Follows links, so a link whose target is gone counts as absent; a status error also counts as
// absent.
bool exists_following(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::status(p, ec)) && !ec;
}

// Paths compared component by component; a trailing separator is no component of its own.
fs::path components(const fs::path& p) {
  // Example: "/home/u/" normalises to "/home/u/", which has no filename, so its parent "/home/u"
  // is used; "/" stays "/" because it is its own root.
  fs::path n = p.lexically_normal();
  if (!n.empty() && !n.has_filename() && n.has_parent_path() && n != n.root_path()) n = n.parent_path();
  return n;
}

// True as soon as any label's query exits with 0.
bool agent_running(const System& system) {
  for (std::string_view label : kAgentLabels) {
    if (system.run(agent_query_command(label)) == 0) return true;
  }
  return false;
}

}  // namespace

// Claims only a symlink whose target is named like the daemon program or contains the bundle
// marker; a regular file or an unreadable link is never claimed.
bool is_own_command_link(const fs::path& link) {
  std::error_code ec;
  if (!fs::is_symlink(fs::symlink_status(link, ec)) || ec) return false;
  const fs::path target = fs::read_symlink(link, ec);
  if (ec) return false;
  return target.filename() == kDaemonProgram || target.string().find(kBundleMarker) != std::string::npos;
}

std::vector<Item> plan(const fs::path& home) { return plan(home, System{}); }

std::vector<Item> plan(const fs::path& home, const System& system) {
  std::vector<Item> items;

  // Each data directory's known contents are listed with their sizes, then the directory itself
  // with size 0.
  for (std::string_view dir_name : kDataDirs) {
    const fs::path dir = home / dir_name;
    for (std::string_view content : kDataDirContents) {
      const fs::path p = dir / content;
      if (exists_following(p)) items.push_back(Item::Path{p, size_on_disk(p)});
    }
    if (exists_following(dir)) items.push_back(Item::Path{dir, 0});
  }

  for (std::string_view log_name : kLogDirs) {
    const fs::path dir = home / log_name;
    if (exists_following(dir)) items.push_back(Item::Path{dir, size_on_disk(dir)});
  }

  for (std::string_view agent_name : kAgentFiles) {
    const fs::path file = home / agent_name;
    // Every agent file reports the same running flag, since all labels are queried, not only the
    // one for this file.
    if (exists_following(file)) items.push_back(Item::LaunchAgent{file, agent_running(system)});
  }

  std::vector<fs::path> links;
  // When no home variable is available, only the per-user command link is considered.
  const std::optional<fs::path> home_variable = system.home_variable ? system.home_variable() : std::nullopt;
  // The system-wide link is offered only when planning for the user this process runs as.
  if (home_variable && components(*home_variable) == components(home)) links.push_back(system.system_command_link);
  links.push_back(home / kUserCommandLink);
  for (const fs::path& link : links) {
    if (is_own_command_link(link)) items.push_back(Item::Path{link, 0});
  }

  // Keychain items are always listed, with no check that they exist.
  for (const auto& [service, account] : kKeychainItems) items.push_back(Item::Keychain{service});
  return items;
}

}  // namespace vesk_store::uninstall
