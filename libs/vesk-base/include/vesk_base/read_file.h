#pragma once
// Reading a whole regular file, up to a bound.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>

#include "vesk_base/io_error.h"

namespace vesk_base {

// The file's bytes. The open never blocks and only a regular file is read, so a FIFO or device
// put in a file's place cannot hold the reader; a directory is refused as the system refuses it.
// Errors carry no path: the caller names the file as its message needs.
std::expected<std::string, IoError> read_regular_file(const std::filesystem::path& path, std::size_t max_bytes);

}  // namespace vesk_base
