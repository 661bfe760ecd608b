#pragma once
// Creating a directory and its missing ancestors, readable by the owner only.

#include <filesystem>

#include "vesk_base/io_error.h"
#include "vesk_store/error.h"

namespace vesk_store::conn::detail {

// Each directory made is created with mode 0700 (then the umask); existing ones are left as they are.
Result<void> create_private_dirs(const std::filesystem::path& dir);

}  // namespace vesk_store::conn::detail
