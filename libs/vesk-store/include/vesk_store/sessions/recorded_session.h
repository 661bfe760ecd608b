// A recorded coding-agent session as the session list shows it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vesk_store::sessions {

struct RecordedSession {
  std::int64_t id = 0;
  std::string agent;
  std::optional<std::string> cwd;
  std::int64_t messages = 0;
  std::optional<std::int64_t> first_message_at_ms;

  friend bool operator==(const RecordedSession&, const RecordedSession&) = default;
};

// A session's agent and the agent's own id for it.
struct SessionIdentity {
  std::string agent;
  std::string external_id;

  friend bool operator==(const SessionIdentity&, const SessionIdentity&) = default;
};

}  // namespace vesk_store::sessions
