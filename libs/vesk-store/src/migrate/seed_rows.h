#pragma once
// The initial rows of a new store, written inside a transaction the caller holds: by seed on its
// own, and by migrate together with the last rung.

#include <cstdint>

#include "vesk_sqlite/connection.h"
#include "vesk_store/error.h"

namespace vesk_store::migrate::detail {

error::Result<void> write_seed_rows(vesk_sqlite::Connection& conn, std::int64_t now_ms);

}  // namespace vesk_store::migrate::detail
