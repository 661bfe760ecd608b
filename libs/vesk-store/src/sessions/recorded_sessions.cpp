// The recorded coding-agent sessions, for listing and for naming one to forget.

#include "vesk_base/try.h"
#include "vesk_store/sessions/recorded_session.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

// Lists up to `limit` sessions with their message count and earliest message time, the most
// recently started first.
Result<std::vector<sessions::RecordedSession>> SessionsReads::recorded_sessions(std::int64_t limit) {
  using Row = std::tuple<std::int64_t, std::string, std::optional<std::string>, std::int64_t, std::optional<std::int64_t>>;
  // The LEFT JOIN keeps sessions without messages, with count 0 and a NULL first time; SQLite
  // sorts NULL lowest, so in DESC order those sessions come last.
  auto rows = VESK_TRY(connection().query<Row>(
      "SELECT s.id, s.agent, s.cwd, count(m.id), min(m.observed_at_ms)\n"
      "  FROM agent_sessions s LEFT JOIN session_messages m ON m.session_id = s.id\n"
      " GROUP BY s.id ORDER BY min(m.observed_at_ms) DESC LIMIT ?1",
      limit));
  std::vector<sessions::RecordedSession> out;
  out.reserve(rows.size());
  for (auto& [id, agent, cwd, messages, first] : rows) out.push_back({id, std::move(agent), std::move(cwd), messages, first});
  return out;
}

// The agent and external id of one session row, or none when no row has that id.
Result<std::optional<sessions::SessionIdentity>> SessionsReads::session_identity(std::int64_t session_id) {
  using Row = std::tuple<std::string, std::string>;
  auto row = VESK_TRY(connection().one<Row>("SELECT agent, external_id FROM agent_sessions WHERE id = ?1", session_id));
  if (!row) return std::nullopt;
  return sessions::SessionIdentity{std::move(std::get<0>(*row)), std::move(std::get<1>(*row))};
}

}  // namespace vesk_store::detail
