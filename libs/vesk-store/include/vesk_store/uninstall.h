#pragma once
// Uninstalling: list everything the system installed or stored for the user, with sizes, and then
// remove exactly that list, deleting the database keys last and only once every file is gone.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "vesk_store/uninstall/item.h"    // IWYU pragma: export
#include "vesk_store/uninstall/names.h"   // IWYU pragma: export
#include "vesk_store/uninstall/system.h"  // IWYU pragma: export

namespace vesk_store::uninstall {

// What exists under `home` (and the system command link), in removal order. Never fails: what
// cannot be examined is left out.
std::vector<Item> plan(const std::filesystem::path& home);
std::vector<Item> plan(const std::filesystem::path& home, const System& system);

// Removes the plan's agents and paths, then (only when every path went) the keychain items; gives
// what was removed.
std::vector<Item> run(const std::vector<Item>& plan);
std::vector<Item> run(const std::vector<Item>& plan, const System& system);

// Whether a command link is the system's own: a symbolic link to the daemon program (a file named
// vesk-daemon) or into the application bundle. Anything else at that path belongs to someone else.
bool is_own_command_link(const std::filesystem::path& link);

// The apparent size of a file, or of a directory's files recursively; 0 for what cannot be read.
// A symbolic link to a directory counts 0: removal takes the link, not what it points at.
std::uint64_t size_on_disk(const std::filesystem::path& path);

}  // namespace vesk_store::uninstall
