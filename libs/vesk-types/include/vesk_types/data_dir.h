#pragma once
// The one home of the rule for where the system's memory lives, for the daemon and its clients.

#include <expected>
#include <filesystem>

#include "vesk_base/io_error.h"

namespace vesk_types {

// `Library/Application Support/vesk` under HOME, or the earlier-name `.../qiv` while only that one
// exists. Creates nothing; recomputed at every call. Fails with "HOME is not set" when HOME is
// unset or empty (an empty one would make every path relative to wherever a program started).
std::expected<std::filesystem::path, vesk_base::IoError> app_data_dir();

// The control socket inside the data directory: `state/veskd.sock`, or `state/qivd.sock` in the
// earlier-name folder. Computes the path only.
std::expected<std::filesystem::path, vesk_base::IoError> socket_path();

}  // namespace vesk_types
