#pragma once
// Builds the binding's Error from a result code and the connection that produced it.

#include "vesk_sqlite/error.h"

struct sqlite3;

namespace vesk_sqlite::detail {

Error error_of(sqlite3* db, int rc);

}  // namespace vesk_sqlite::detail
