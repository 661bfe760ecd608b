// Listing the recorded coding-agent sessions, and forgetting one for good.
#include <fmt/format.h>

#include "vesk_base/try.h"
#include "vesk_daemon/cli/maintenance_commands.h"
#include "vesk_daemon/cli/number_argument.h"
#include "vesk_daemon/cli/write_through.h"
#include "vesk_daemon/clock.h"
#include "vesk_store/forget/counts.h"
#include "vesk_store/key.h"
#include "vesk_store/sessions/recorded_session.h"
#include "vesk_store/store.h"

namespace vesk_daemon::cli::commands {
namespace {

// The most sessions the listing asks the store for.
constexpr std::int64_t kListed = 40;

void print_closing_note() {
  fmt::print("\nIt stays forgotten: the source file is still on disk and backfill runs hourly,\n");
  fmt::print("so a tombstone keeps the resume point from regressing and the session id is\n");
  fmt::print("recorded as forgotten. The next backfill will report it as skipped.\n");
}

// Uses the read-only handle it is given; a session with no recorded working directory shows a
// dash.
Result<void> list_sessions(vesk_store::StoreReader& store) {
  const auto sessions = VESK_TRY(store.recorded_sessions(kListed));
  fmt::print("{:>6}  {:<12} {:>5}  working directory\n", "id", "agent", "msgs");
  for (const auto& session : sessions) {
    fmt::print("{:>6}  {:<12} {:>5}  {}\n", session.id, session.agent, session.messages, session.cwd.value_or("—"));
  }
  fmt::print("\nveskd forget-session <id>   destroys one, irreversibly\n");
  return {};
}

// Forgets the session on the writer; only when no daemon holds the database.
Result<void> forget_directly(const vesk_store::key::SqlKey& key, std::int64_t id) {
  // Inside write_directly the default store is opened on the writer, and the current time is read
  // again for forget_session itself.
  return write_directly([&]() -> Result<void> {
    auto store = VESK_TRY(vesk_store::Store::open_default(key, now_ms()));
    const auto counts = VESK_TRY(store.forget_session(id, now_ms()));
    fmt::print("  messages deleted   {}\n", counts.messages);
    fmt::print("  sightings deleted  {}\n", counts.sightings);
    fmt::print("  entities deleted   {}\n", counts.nodes_deleted);
    fmt::print("  entities kept      {}  (other evidence supports them)\n", counts.nodes_kept);
    print_closing_note();
    return {};
  });
}

}  // namespace

// With no id, or "--list", the sessions are listed; otherwise the id is parsed and the read-only
// store is asked for that session's agent and external id. When it has them, the daemon is asked
// to forget the session by those two values rather than by the local id.
Result<void> handle_forget_session_command(std::span<const std::string> arguments) {
  const auto key = VESK_TRY(vesk_store::key::SqlKey::fetch_or_create("vesk.store.user"));
  // Reading needs no writer: the list and the lookup use a read-only handle.
  auto store = VESK_TRY(vesk_store::StoreReader::open_readonly_default(key));
  // The id is the second argument: "forget-session" or "forget-session --list" lists, while
  // "forget-session 12" forgets session 12.
  if (arguments.size() < 2 || arguments[1] == "--list") return list_sessions(store);
  auto id = signed_argument(arguments[1]);
  if (!id) return std::unexpected(Error(std::move(id.error())));
  // A failed lookup counts as not found: the store's own forget then says what is wrong.
  auto identity = store.session_identity(*id);
  // session_identity yields a result holding an optional, so both a failed lookup and an unknown
  // id skip the daemon and go straight to the direct forget.
  if (identity && *identity) {
    vesk_server::proto::Request::ForgetSession request;
    request.agent = (*identity)->agent;
    request.external_id = (*identity)->external_id;
    auto outcome = write_through_daemon(request);
    // The daemon's state text is shown when it sent one, otherwise "forgotten".
    if (auto* applied = std::get_if<write_through::Applied>(&outcome)) {
      fmt::print("  {}\n", applied->state.value_or("forgotten"));
      print_closing_note();
      return {};
    }
    if (auto* refused = std::get_if<write_through::Refused>(&outcome)) return std::unexpected(Error(refused->text));
  }
  // Also reached when the daemon's outcome was neither applied nor refused.
  return forget_directly(key, *id);
}

}  // namespace vesk_daemon::cli::commands
