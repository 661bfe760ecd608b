// rebaseline: re-accepts the ladder for a store whose schema still equals a fresh build.
#include <sqlite3.h>

#include <algorithm>

#include "migrate/rungs_apply.h"
#include "vesk_store/migrate.h"

namespace vesk_store::migrate {
namespace {

std::string_view name_of(std::string_view entry) { return entry.substr(0, entry.find('\x01')); }

}  // namespace

error::Result<RebaselineOutcome> rebaseline(vesk_base::sqlite::Connection& conn) {
  // The reference: the whole ladder on a private in-memory database, closed on every path.
  auto reference = vesk_base::sqlite::Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  if (!reference) return std::unexpected(Error(std::move(reference.error())));
  // Rungs run with foreign keys enforced, as on every store connection.
  if (auto r = reference->exec("PRAGMA foreign_keys = ON"); !r) return std::unexpected(Error(std::move(r.error())));
  for (const Rung& rung : LADDER) {
    if (auto r = detail::apply_rung(*reference, rung, /*set_version=*/false); !r) {
      return std::unexpected(std::move(r.error()));
    }
  }

  auto expected = schema_objects(*reference);
  if (!expected) return std::unexpected(Error(std::move(expected.error())));
  auto actual = schema_objects(conn);
  if (!actual) return std::unexpected(Error(std::move(actual.error())));

  if (*expected == *actual) {
    std::string digest = ladder_digest();
    auto previous = conn.one<std::string>("SELECT value FROM schema_meta WHERE key = 'ladder_digest'");
    std::string found = previous && *previous ? **previous : std::string("none");
    if (auto r = conn.execute(
            "INSERT INTO schema_meta (key, value) VALUES ('ladder_digest', ?1) "
            "ON CONFLICT (key) DO UPDATE SET value = excluded.value",
            digest);
        !r) {
      return std::unexpected(Error(std::move(r.error())));
    }
    return RebaselineOutcome(Rebaselined{std::move(found), std::move(digest)});
  }

  // Both lists are sorted, so membership is a binary search.
  Diverged diverged;
  for (const std::string& entry : *expected) {
    if (!std::binary_search(actual->begin(), actual->end(), entry)) {
      diverged.lines.push_back("missing or altered: " + std::string(name_of(entry)));
    }
  }
  for (const std::string& entry : *actual) {
    if (!std::binary_search(expected->begin(), expected->end(), entry)) {
      diverged.lines.push_back("unexpected: " + std::string(name_of(entry)));
    }
  }
  return RebaselineOutcome(std::move(diverged));
}

}  // namespace vesk_store::migrate
