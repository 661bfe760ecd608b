#pragma once
// Shared steps of the hardening functions.

#include <filesystem>
#include <string>
#include <string_view>

#include "vesk_store/error.h"

namespace vesk_store::fsprivacy::internal {

// The path as a C string, or Io "path contains a NUL byte".
Result<std::string> c_path(const std::filesystem::path& path);

// Sets one user attribute to "false"; ENOTSUP is noted once in the log and is no error.
Result<void> set_false_attribute(const std::string& path, std::string_view name);

// Removes group and other permission bits: a directory becomes 0700, a file 0600, whenever it
// grants anything beyond its owner. Does not follow a symbolic link. A mode already tight is left.
Result<void> tighten(const std::string& path, bool directory);

// chmod, retried when a signal interrupts it.
Result<void> chmod_retrying(const std::string& path, unsigned mode);

// Creates the directory and its missing ancestors 0700; an existing directory is fine.
Result<void> make_private_dirs(const std::filesystem::path& dir);

Error io_error(int err, std::string_view context);

}  // namespace vesk_store::fsprivacy::internal
