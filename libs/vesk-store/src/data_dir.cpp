// The data directory, as the store's error type.
#include "vesk_store/data_dir.h"

#include "vesk_types/data_dir.h"

namespace vesk_store {

Result<std::filesystem::path> app_data_dir() {
  auto dir = vesk_types::app_data_dir();
  if (!dir) return std::unexpected(Error(std::move(dir.error())));
  return std::move(*dir);
}

}  // namespace vesk_store
