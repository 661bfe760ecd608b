#pragma once
// Where the reading of a conversation goes on after an upsert of its session row.

#include <cstdint>

namespace vesk_store::sessions {

struct Resume {
  std::int64_t session_id = 0;  // agent_sessions.id
  // One past the highest position ever stored or forgotten for the session; 0 when none.
  std::int64_t next_seq = 0;

  friend bool operator==(const Resume&, const Resume&) = default;
};

}  // namespace vesk_store::sessions
