#pragma once
// For tests and benchmarks only: the raw connection of a store handle, to seed and inspect rows
// with plain SQL. Nothing in the library includes this; product code goes through the methods.

#include "vesk_base/sqlite/connection.h"
#include "vesk_store/store.h"

namespace vesk_store::testing {

// Befriended by StoreReader and defined only here.
struct ConnectionAccess {
  static vesk_base::sqlite::Connection& of(StoreReader& store) noexcept { return store.conn_; }
};

inline vesk_base::sqlite::Connection& connection_of(StoreReader& store) noexcept {
  return ConnectionAccess::of(store);
}

}  // namespace vesk_store::testing
