// Store::checkpoint: the WAL checkpoint whose failures are seen, where SQLite's automatic one
// drops them silently and lets the WAL grow past its size limit.
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "vesk_base/log.h"
#include "vesk_base/try.h"
#include "vesk_store/store.h"

namespace vesk_store {
namespace {

// The size of the database's WAL file; 0 when there is none.
std::int64_t wal_bytes(const std::filesystem::path& db) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(std::filesystem::path(db.string() + "-wal"), ec);
  return ec ? 0 : static_cast<std::int64_t>(size);
}

}  // namespace

Result<void> Store::checkpoint() {
  // The limit the writer's connection was opened with; negative means none.
  const std::int64_t limit = VESK_TRY(conn_.one<std::int64_t>("PRAGMA journal_size_limit")).value_or(-1);
  const std::int64_t before = wal_bytes(path_);
  const bool truncate = limit >= 0 && before > limit;

  int wal_frames = 0;
  int copied_frames = 0;
  const int rc = sqlite3_wal_checkpoint_v2(conn_.handle(), "main",
                                           truncate ? SQLITE_CHECKPOINT_TRUNCATE : SQLITE_CHECKPOINT_PASSIVE,
                                           &wal_frames, &copied_frames);
  if (rc == SQLITE_OK) {
    if (truncate) vesk_base::log::info("wal truncated", {{"bytes_before", std::to_string(before)}});
    return {};
  }
  if (rc == SQLITE_BUSY) {
    // Readers on older snapshots keep the rest of the WAL; a later run takes it.
    vesk_base::log::warn("wal checkpoint incomplete: readers hold part of the wal",
                         {{"wal_bytes", std::to_string(before)},
                          {"wal_frames", std::to_string(wal_frames)},
                          {"copied_frames", std::to_string(copied_frames)}});
    return {};
  }
  Error error(conn_.error(rc));
  vesk_base::log::error("wal checkpoint failed", {{"error", error.message()}, {"wal_bytes", std::to_string(before)}});
  return std::unexpected(std::move(error));
}

}  // namespace vesk_store
