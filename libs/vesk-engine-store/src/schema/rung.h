#pragma once
// One upgrade of the file: its statements and the version update, committed together.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_sqlite/connection.h"
#include "vesk_store/error.h"

namespace vesk_engine_store::detail {

struct Rung {
  std::int64_t to = 0;  // runs while the file is below this version, and sets it
  std::string batch;
};

// The upgrades 1 -> 2 to 5 -> 6, in order (6 -> 7 belongs to the experiment module).
std::vector<Rung> store_rungs();

// Runs the batch and the version update in one deferred transaction; rolls back on any failure.
vesk_store::Result<void> run_rung(vesk_sqlite::Connection& conn, const Rung& rung);

}  // namespace vesk_engine_store::detail
