// The size and time of a transcript at its last complete read, so an unchanged file is skipped.

#include <cstdint>
#include <string_view>

#include "vesk_base/try.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

Result<void> SessionsWrites::stamp_session_source(std::int64_t session_id, std::int64_t size_bytes,
                                                  std::int64_t mtime_ns) {
  VESK_TRY(connection().execute("UPDATE agent_sessions SET source_size_bytes = ?2, source_mtime_ns = ?3 WHERE id = ?1",
                                session_id, size_bytes, mtime_ns));
  return {};
}

Result<bool> SessionsReads::session_source_unchanged(std::string_view source_path, std::int64_t size_bytes,
                                                     std::int64_t mtime_ns) {
  // NULL never equals anything, so a row without a stamp never matches.
  auto r = VESK_TRY(connection().exists(
      "SELECT 1 FROM agent_sessions WHERE source_path = ?1 AND source_size_bytes = ?2 AND source_mtime_ns = ?3",
      source_path, size_bytes, mtime_ns));
  return r;
}

}  // namespace vesk_store::detail
