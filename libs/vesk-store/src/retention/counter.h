#pragma once
// The pixel counter row, read where a missing row must fail the caller.

#include <cstdint>

#include "vesk_sqlite/connection.h"
#include "vesk_store/error.h"

namespace vesk_store::retention_detail {

Result<std::int64_t> read_pixel_counter(vesk_sqlite::Connection& conn);

}  // namespace vesk_store::retention_detail
