#pragma once
// The method families' way to their handle's connection, which no caller of the store reaches.

#include "vesk_sqlite/connection.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

struct HandleAccess {
  static vesk_sqlite::Connection& connection(StoreReader& store) noexcept { return store.conn_; }
};

}  // namespace vesk_store::detail
