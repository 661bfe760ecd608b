// The single-instance locks: two writers of one main database would corrupt it.
#pragma once

#include <filesystem>
#include <string_view>
#include <variant>
#include <vector>

#include "vesk_base/unique_fd.h"
#include "vesk_daemon/error.h"
#include "vesk_store/uninstall/names.h"

namespace vesk_daemon {

// The lock files of the current and the earlier-name daemon, with the launch-agent label that
// starts each.
struct InstanceLock {
  std::string_view file;
  std::string_view agent_label;
};
inline constexpr InstanceLock kInstanceLocks[] = {
    {"veskd.lock", vesk_store::uninstall::kAgentLabels[0]},
    {"qivd.lock", vesk_store::uninstall::kAgentLabels[1]},
};

// Open, locked lock files: the locks hold while this lives.
using HeldLocks = std::vector<vesk_base::UniqueFd>;

// The state folder of the data directory, made (0700) when missing.
Result<std::filesystem::path> make_state_dir();

// The lock another process holds.
struct LockHeld {
  std::filesystem::path file;
  std::string_view agent_label;
};

// The refusal when another daemon holds a lock.
std::string lock_held_text(const std::filesystem::path& lock_file, std::string_view agent_label);

// Takes an exclusive, non-blocking lock on each lock file in `state_dir`, in order, creating a
// missing file (never truncating one). The first lock another process holds stops the attempt and
// is named; the locks taken before it are released.
Result<std::variant<HeldLocks, LockHeld>> try_instance_locks(const std::filesystem::path& state_dir);
// The same, with a held lock refused with lock_held_text.
Result<HeldLocks> take_instance_locks(const std::filesystem::path& state_dir);

}  // namespace vesk_daemon
