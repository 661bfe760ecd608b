#pragma once
// Store methods of one family, split into a read half (every handle) and a write half (the
// writer only); see vesk_store/store.h.
//
// Coding-agent conversations, the second provenance anchor beside frames: session rows keyed by
// (agent, the agent's own session id), their numbered messages (credential lines withheld), the
// memo that lets an unchanged transcript be skipped, and the reads that tie sessions to the graph
// by session id and working directory.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "vesk_store/error.h"
#include "vesk_store/methods/handles.h"
#include "vesk_types/ids.h"

namespace vesk_store::sessions {

struct Resume;
struct RecordedSession;
struct SessionIdentity;

// How many nodes nodes_in_agent_scope gives at most.
inline constexpr std::int64_t kAgentScopeLimit = 4096;

}  // namespace vesk_store::sessions

namespace vesk_store::detail {

class SessionsReads {
 public:
  // The row id of the agent's session with that id of its own (both matched exactly), or none.
  Result<std::optional<std::int64_t>> agent_session_id(std::string_view agent, std::string_view external_id);
  // Whether some session was last read completely from this path at exactly this size and time.
  Result<bool> session_source_unchanged(std::string_view source_path, std::int64_t size_bytes, std::int64_t mtime_ns);
  // The working directory of the sessions in which the nodes were sighted most often.
  Result<std::optional<std::string>> dominant_cwd(std::span<const vesk_types::NodeId> nodes);
  // Nodes seen in the agent's sessions (by id or working directory) and on frames since `since_ms`
  // that show the working directory; at most the sessions::kAgentScopeLimit most recent.
  Result<std::unordered_set<vesk_types::NodeId>> nodes_in_agent_scope(std::optional<std::string_view> external_id,
                                                                      std::optional<std::string_view> cwd,
                                                                      std::int64_t since_ms);
  // The recorded sessions, the one with the newest first message first; at most `limit`.
  Result<std::vector<sessions::RecordedSession>> recorded_sessions(std::int64_t limit);
  // The agent and external id of a session; none when there is no such session.
  Result<std::optional<sessions::SessionIdentity>> session_identity(std::int64_t session_id);
  // The live repository or project node most recently sighted in the agent's sessions.
  Result<std::optional<vesk_types::NodeId>> project_in_agent_scope(std::optional<std::string_view> external_id,
                                                                   std::optional<std::string_view> cwd);
  // The row id of the agent session with this external id (and agent, when given) read most
  // recently; none when there is no such session.
  Result<std::optional<std::int64_t>> agent_session_anchor(std::string_view external_id,
                                                           std::optional<std::string_view> agent);

 protected:
  SessionsReads() = default;
  ~SessionsReads() = default;

 private:
  // The handle these methods belong to and its connection (defined where the handle is complete).
  StoreReader& self();
  vesk_sqlite::Connection& connection();
};

class SessionsWrites {
 public:
  // The session row of (agent, external id), created or refreshed (only its path and ingest time
  // change), with the position reading resumes at; none when the conversation was forgotten.
  Result<std::optional<sessions::Resume>> upsert_agent_session(std::string_view agent, std::string_view external_id,
                                                               std::string_view source_path,
                                                               std::optional<std::string_view> cwd,
                                                               std::int64_t started_at_ms,
                                                               std::int64_t ingested_at_ms);
  // Stores a message with its credential lines removed; none when it was a duplicate position or
  // nothing but secrets and blanks remained.
  Result<std::optional<std::int64_t>> insert_session_message(std::int64_t session_id, std::int64_t seq,
                                                             std::string_view role, std::string_view text,
                                                             std::int64_t observed_at_ms);
  // Records the transcript's size and modification time after a complete read.
  Result<void> stamp_session_source(std::int64_t session_id, std::int64_t size_bytes, std::int64_t mtime_ns);

 protected:
  SessionsWrites() = default;
  ~SessionsWrites() = default;

 private:
  // The handle these methods belong to and its connection (defined where the handle is complete).
  Store& self();
  vesk_sqlite::Connection& connection();
};

}  // namespace vesk_store::detail
