#pragma once
// For tests and benchmarks only: the raw connection of a store handle, to seed and inspect rows
// with plain SQL. Nothing in the library includes this; product code goes through the methods.

#include <filesystem>
#include <utility>

#include "vesk_sqlite/connection.h"
#include "vesk_store/store.h"

namespace vesk_store::testing {

// Befriended by StoreReader and Store and defined only here.
struct ConnectionAccess {
  static vesk_sqlite::Connection& of(StoreReader& store) noexcept { return store.conn_; }
  static Store adopt(std::filesystem::path path, vesk_sqlite::Connection conn) {
    return Store(std::move(path), std::move(conn));
  }
};

inline vesk_sqlite::Connection& connection_of(StoreReader& store) noexcept {
  return ConnectionAccess::of(store);
}

// A writer handle over a connection the caller opened and prepared (its schema included), for
// benchmarks that compare the store against an unkeyed database.
inline Store adopt_connection(std::filesystem::path path, vesk_sqlite::Connection conn) {
  return ConnectionAccess::adopt(std::move(path), std::move(conn));
}

}  // namespace vesk_store::testing
