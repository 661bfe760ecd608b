#pragma once
// The ladder digest a store records in schema_meta: reading it back and writing the current one.

#include <string>
#include <string_view>

#include "vesk_sqlite/connection.h"

namespace vesk_store::migrate::detail {

// The recorded digest, or `when_absent` when the row is missing or cannot be read.
std::string recorded_digest(vesk_sqlite::Connection& conn, std::string_view when_absent);

// Records ladder_digest(), inserting the row or replacing its value.
vesk_sqlite::Result<void> record_digest(vesk_sqlite::Connection& conn);

}  // namespace vesk_store::migrate::detail
