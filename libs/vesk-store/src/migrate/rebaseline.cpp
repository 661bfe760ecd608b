// rebaseline: re-accepts the ladder for a store whose schema still equals a fresh build.
#include <sqlite3.h>

#include <algorithm>

#include "migrate/recorded_digest.h"
#include "migrate/rungs_apply.h"
#include "vesk_base/try.h"
#include "vesk_store/migrate.h"

namespace vesk_store::migrate {
namespace {

std::string_view name_of(std::string_view entry) { return entry.substr(0, entry.find('\x01')); }

}  // namespace

error::Result<RebaselineOutcome> rebaseline(vesk_sqlite::Connection& conn) {
  // The reference: the whole ladder on a private in-memory database, closed on every path.
  auto reference =
      VESK_TRY(vesk_sqlite::Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE));
  // Rungs run with foreign keys enforced, as on every store connection.
  VESK_TRY(reference.exec("PRAGMA foreign_keys = ON"));
  for (const Rung& rung : LADDER) VESK_TRY(detail::apply_rung(reference, rung, /*set_version=*/false));

  const auto expected = VESK_TRY(schema_objects(reference));
  const auto actual = VESK_TRY(schema_objects(conn));

  if (expected == actual) {
    std::string found = detail::recorded_digest(conn, "none");
    VESK_TRY(detail::record_digest(conn));
    return RebaselineOutcome(Rebaselined{std::move(found), ladder_digest()});
  }

  // Both lists are sorted, so membership is a binary search.
  Diverged diverged;
  for (const std::string& entry : expected) {
    if (!std::binary_search(actual.begin(), actual.end(), entry)) {
      diverged.lines.push_back("missing or altered: " + std::string(name_of(entry)));
    }
  }
  for (const std::string& entry : actual) {
    if (!std::binary_search(expected.begin(), expected.end(), entry)) {
      diverged.lines.push_back("unexpected: " + std::string(name_of(entry)));
    }
  }
  return RebaselineOutcome(std::move(diverged));
}

}  // namespace vesk_store::migrate
