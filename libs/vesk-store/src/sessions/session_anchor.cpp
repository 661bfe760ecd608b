// The agent session a work scope is anchored to.

#include <cstdint>
#include <optional>
#include <string_view>

#include "vesk_base/try.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

Result<std::optional<std::int64_t>> SessionsReads::agent_session_anchor(std::string_view external_id,
                                                                        std::optional<std::string_view> agent) {
  // The session row keeps the time it was last read (ingested_at_ms): the most recent one wins.
  return VESK_TRY(connection().one<std::int64_t>(
      "SELECT id FROM agent_sessions WHERE external_id=?1 AND (?2 IS NULL OR agent=?2) "
      "ORDER BY ingested_at_ms DESC,id DESC LIMIT 1",
      external_id, agent));
}

}  // namespace vesk_store::detail
