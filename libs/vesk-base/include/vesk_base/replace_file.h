#pragma once
// Replacing a private file whole: a reader, or a crash, sees the old file or the new one, never
// a part of either.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <span>
#include <string_view>

#include "vesk_base/io_error.h"

namespace vesk_base {

// Writes `bytes` to a fresh temporary file beside `name` in the directory open as `dir_fd`
// (owner-only, 0600 whatever the umask), syncs it, renames it over `name` and syncs the directory.
// On failure the temporary file is removed and the old file is left as it was. `shown_dir` names
// the directory in error texts ("<shown_dir>/<name>: <system text>").
std::expected<void, IoError> replace_private_file(int dir_fd, std::string_view name, std::span<const std::byte> bytes,
                                                  const std::filesystem::path& shown_dir);

}  // namespace vesk_base
