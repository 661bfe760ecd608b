// The data directory, as the store's error type.
#include "vesk_store/data_dir.h"

#include "vesk_base/try.h"
#include "vesk_types/data_dir.h"

namespace vesk_store {

Result<std::filesystem::path> app_data_dir() { return VESK_TRY(vesk_types::app_data_dir()); }

}  // namespace vesk_store
