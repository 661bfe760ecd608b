#pragma once
// Where the system's memory lives: one data directory per user.

#include <filesystem>

#include "vesk_store/error.h"

namespace vesk_store {

// `Library/Application Support/vesk` under HOME, or the earlier-name `.../qiv` while only that one
// exists (vesk_types::app_data_dir). Error::Io "HOME is not set" when HOME is unset or empty.
Result<std::filesystem::path> app_data_dir();

}  // namespace vesk_store
