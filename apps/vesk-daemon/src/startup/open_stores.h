// Start-up of the two databases: keys, opening, hardening, the start-up writes and repairs.
#pragma once

#include <cstdint>
#include <filesystem>

#include "vesk_daemon/error.h"
#include "vesk_daemon/shared_state.h"
#include "vesk_engine_store/engine_store.h"
#include "vesk_store/key.h"
#include "vesk_store/store.h"

namespace vesk_daemon {

struct OpenedStores {
  vesk_store::key::SqlKey main_key;  // kept for the serving connection
  vesk_store::Store store;           // the writer
  vesk_engine_store::EngineStore engine;
  BlocklistSnapshot rules;
};

// From the main key to the repaired store, in start-up order, printing each outcome. `start_ms`
// is the time of every start-up write; `home` hardens the log folder when set.
Result<OpenedStores> open_stores(std::int64_t start_ms, const std::optional<std::filesystem::path>& home);

}  // namespace vesk_daemon
