// The initial rows of a new store, and the default half-lives that later releases add.
#include "methods/handle_access.h"
#include "migrate/seed_rows.h"
#include "vesk_base/try.h"
#include "vesk_store/migrate.h"

namespace vesk_store::migrate {

// Each entry becomes one decay_policy row keyed by node_type, with the half-life in days.
// write_seed_rows inserts them into a new store, and ensure_half_life_defaults adds any missing
// ones to an older store, so an entry appended here reaches both.
const std::array<HalfLife, 11> DEFAULT_HALF_LIVES = {{
    {"*", 14.0},
    {"decision", 120.0},
    {"open_question", 90.0},
    {"person", 60.0},
    {"project", 45.0},
    {"repo", 45.0},
    {"task", 21.0},
    {"file", 7.0},
    {"url", 10.0},
    {"window", 3.0},
    {"topic", 3.0},
}};

namespace detail {

error::Result<void> write_seed_rows(vesk_sqlite::Connection& conn, std::int64_t now_ms) {
  // The format version written is SUPPORTED_VERSION, not the store's user_version. migrate writes
  // the seed only together with the last rung, where the two agree.
  const std::string format_version = std::to_string(SUPPORTED_VERSION);
  const std::string created_at = std::to_string(now_ms);
  const std::string digest = ladder_digest();
  const std::pair<std::string_view, std::string_view> meta[] = {
      {"store_format_version", format_version},
      {"created_at_ms", created_at},
      {"created_by_version", PROGRAM_VERSION},
      {"ladder_digest", digest},
  };
  for (const auto& [key, value] : meta) {
    // A plain insert: a second seed of the same store is an error, not an overwrite.
    VESK_TRY(conn.execute("INSERT INTO schema_meta (key, value) VALUES (?1, ?2)", key, value));
  }
  VESK_TRY(conn.execute("INSERT INTO store_counters (key, value) VALUES ('pixel_bytes_on_disk', 0)"));
  for (const HalfLife& row : DEFAULT_HALF_LIVES) {
    VESK_TRY(conn.execute("INSERT INTO decay_policy (node_type, half_life_days, updated_at_ms) VALUES (?1, ?2, ?3)",
                          row.node_type, row.half_life_days, now_ms));
  }
  return {};
}

}  // namespace detail

error::Result<void> seed(vesk_sqlite::Connection& conn, std::int64_t now_ms) {
  // The commit is reached only after every meta, counter and half-life row has been written.
  auto tx = VESK_TRY(conn.transaction());
  VESK_TRY(detail::write_seed_rows(conn, now_ms));
  VESK_TRY(tx.commit());
  return {};
}

vesk_sqlite::Result<std::size_t> ensure_half_life_defaults(vesk_sqlite::Connection& conn,
                                                                std::int64_t now_ms) {
  std::size_t inserted = 0;
  for (const HalfLife& row : DEFAULT_HALF_LIVES) {
    // A row the user may have tuned is never overwritten.
    const std::int64_t added = VESK_TRY(conn.execute(
        "INSERT OR IGNORE INTO decay_policy (node_type, half_life_days, updated_at_ms) VALUES (?1, ?2, ?3)",
        row.node_type, row.half_life_days, now_ms));
    // The count is 1 for a new row and 0 for one the ignore kept. For example, a store lacking
    // only the topic row returns 1.
    inserted += static_cast<std::size_t>(added);
  }
  return inserted;
}

// The Store overload reaches the store's connection through HandleAccess and widens the SQLite
// error into the store's error Result.
error::Result<std::size_t> ensure_half_life_defaults(Store& store, std::int64_t now_ms) {
  return VESK_TRY(ensure_half_life_defaults(vesk_store::detail::HandleAccess::connection(store), now_ms));
}

}  // namespace vesk_store::migrate
