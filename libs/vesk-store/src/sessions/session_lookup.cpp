// Finding an agent session's row by the agent's own identifier.

#include "vesk_base/try.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

Result<std::optional<std::int64_t>> SessionsReads::agent_session_id(std::string_view agent,
                                                                    std::string_view external_id) {
  return VESK_TRY(connection().one<std::int64_t>(
      "SELECT id FROM agent_sessions WHERE agent = ?1 AND external_id = ?2", agent, external_id));
}

}  // namespace vesk_store::detail
