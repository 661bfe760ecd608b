#pragma once
// The format of engine.db: its version and the upgrades that bring an older file to it.

#include <cstdint>

#include "vesk_sqlite/connection.h"
#include "vesk_store/error.h"

namespace vesk_engine_store::schema {

// The newest version; a new file is created at 5 by the base schema and raised from there.
inline constexpr std::int64_t SUPPORTED_VERSION = 7;

// The version row of the file (the first row of engine_schema).
vesk_store::Result<std::int64_t> version(vesk_sqlite::Connection& conn);

// Creates what is missing of the base schema (outside any transaction), then runs every upgrade
// the file still needs, each in its own transaction. A file newer than SUPPORTED_VERSION is
// refused before anything is written.
vesk_store::Result<void> apply(vesk_sqlite::Connection& conn);

}  // namespace vesk_engine_store::schema
