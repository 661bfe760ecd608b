// The session row of a conversation and the position its reading resumes at.

#include <cstdint>
#include <optional>
#include <string_view>

#include "vesk_base/try.h"
#include "vesk_store/sessions/resume.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

Result<std::optional<sessions::Resume>> SessionsWrites::upsert_agent_session(
    std::string_view agent, std::string_view external_id, std::string_view source_path,
    std::optional<std::string_view> cwd, std::int64_t started_at_ms, std::int64_t ingested_at_ms) {
  auto& conn = connection();

  // A conversation forgotten as a whole stays forgotten, however often its file is read again.
  auto forgotten = VESK_TRY(conn.one<std::int64_t>(
      "SELECT COUNT(*) FROM forgotten_sessions WHERE agent = ?1 AND external_id = ?2", agent, external_id));
  if (forgotten.value_or(0) > 0) return std::nullopt;

  // The first working directory and start time stay; the transcript may have moved.
  VESK_TRY(
      conn.execute("INSERT INTO agent_sessions (agent, external_id, source_path, cwd, started_at_ms, ingested_at_ms) "
                   "VALUES (?1, ?2, ?3, ?4, ?5, ?6) "
                   "ON CONFLICT (agent, external_id) DO UPDATE SET source_path = excluded.source_path, "
                   "ingested_at_ms = excluded.ingested_at_ms",
                   agent, external_id, source_path, cwd, started_at_ms, ingested_at_ms));

  auto id = VESK_TRY(self().agent_session_id(agent, external_id));
  if (!id) {
    return std::unexpected(Error(vesk_sqlite::Error{12, 12, "query returned no rows: agent session id"}));
  }

  // Stored and tombstoned positions both count, so a forgotten message is never read again.
  auto next = VESK_TRY(
      conn.one<std::int64_t>("SELECT COALESCE(MAX(top), -1) + 1 FROM ("
                             "SELECT MAX(seq) AS top FROM session_messages WHERE session_id = ?1 "
                             "UNION ALL SELECT MAX(seq) FROM session_message_tombstones WHERE session_id = ?1)",
                             *id));
  return sessions::Resume{.session_id = *id, .next_seq = next.value_or(0)};
}

}  // namespace vesk_store::detail
