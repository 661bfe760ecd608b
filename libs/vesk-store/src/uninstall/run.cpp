// Removing a plan: agents first, then files and directories, and the keys only after every path
// has gone, so data is never left behind without the key that unlocks it.

#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "vesk_platform/keychain.h"
#include "vesk_store/uninstall.h"

namespace vesk_store::uninstall {

namespace fs = std::filesystem;

namespace {

// A directory (asked through links) goes with everything under it; the removal never follows a
// link, not even at the top. A path that no longer exists is a failure.
bool remove_path(const fs::path& p) {
  std::error_code ec;
  const fs::file_status own = fs::symlink_status(p, ec);
  if (ec || !fs::exists(own)) return false;
  const bool directory = fs::is_directory(fs::status(p, ec)) && !ec;
  if (directory && !fs::is_symlink(own)) {
    fs::remove_all(p, ec);
    return !ec;
  }
  return fs::remove(p, ec) && !ec;
}

}  // namespace

std::vector<Item> run(const std::vector<Item>& plan) { return run(plan, System{}); }

std::vector<Item> run(const std::vector<Item>& plan, const System& system) {
  std::vector<Item> removed;

  for (const Item& item : plan) {
    if (!item.is<Item::LaunchAgent>()) continue;
    // A stop that fails still lets the agent file go.
    for (std::string_view label : kAgentLabels) (void)system.run(agent_stop_command(label));
    std::error_code ec;
    if (fs::remove(item.get<Item::LaunchAgent>().plist, ec) && !ec) removed.push_back(item);
  }

  bool every_path_gone = true;
  for (const Item& item : plan) {
    if (!item.is<Item::Path>()) continue;
    if (remove_path(item.get<Item::Path>().path)) {
      removed.push_back(item);
    } else {
      every_path_gone = false;
    }
  }

  // The keys unlock the databases: while any of the data may remain, they stay.
  if (!every_path_gone) return removed;
  std::unique_ptr<vesk_platform::keychain::Keychain> owned;
  vesk_platform::keychain::Keychain* keychain = system.keychain;
  if (keychain == nullptr) {
    owned = vesk_platform::keychain::system_keychain();
    keychain = owned.get();
  }
  for (const auto& [service, account] : kKeychainItems) {
    auto r = keychain->remove(service, account);
    if (r || r.error().status == vesk_platform::keychain::status::item_not_found) {
      removed.push_back(Item::Keychain{service});
    }
  }
  return removed;
}

}  // namespace vesk_store::uninstall
