#pragma once
// The schema ladder of the main database: an append-only list of numbered SQL rungs that brings
// any store up to the newest format, seeds a new store, and refuses a store whose recorded ladder
// digest shows that a shipped rung was edited in place.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vesk_sqlite/connection.h"
#include "vesk_store/error.h"

namespace vesk_store {
class Store;
}

namespace vesk_store::migrate {

struct Rung {
  std::uint32_t version;
  std::string_view sql;  // a batch of statements, with comments
};

// Versions 1..27, contiguous and ascending. The newest version is the format this build reads.
extern const std::array<Rung, 27> LADDER;
inline constexpr std::uint32_t SUPPORTED_VERSION = 27;

// Recorded as "created_by_version" when a store is seeded.
inline constexpr std::string_view PROGRAM_VERSION = "0.1.0";

// The store's value when the digest row is absent or unreadable.
inline constexpr std::string_view DIGEST_NONE_FOUND = "none (created before this check existed)";

struct HalfLife {
  std::string_view node_type;  // "*" is the fallback for every other type
  double half_life_days;
};
extern const std::array<HalfLife, 11> DEFAULT_HALF_LIVES;

// The store's schema matched the ladder and the digest was re-recorded.
struct Rebaselined {
  std::string previous;  // the digest found before, or "none"
  std::string recorded;
};
// The store's schema differs from the ladder's; nothing was written.
struct Diverged {
  std::vector<std::string> lines;  // "missing or altered: NAME", then "unexpected: NAME"
};
using RebaselineOutcome = std::variant<Rebaselined, Diverged>;

// Brings the store up to SUPPORTED_VERSION, one transaction per rung, then seeds a new store and
// records the digest. Run on the writer connection before any other statement.
error::Result<void> migrate(vesk_sqlite::Connection& conn, std::int64_t now_ms);

// PRAGMA user_version.
vesk_sqlite::Result<std::uint32_t> user_version(vesk_sqlite::Connection& conn);

// 16 lowercase hexadecimal digits over the normalized rung texts.
std::string ladder_digest();

// The text with comments dropped and every run of white space and comments between two tokens
// turned into one space; quoted literals are kept as they are.
std::string normalize_sql(std::string_view sql);

// "name\x01normalized sql" for every schema object with SQL text, sorted by bytes.
vesk_sqlite::Result<std::vector<std::string>> schema_objects(vesk_sqlite::Connection& conn);

// The initial rows of a new store, in one transaction.
error::Result<void> seed(vesk_sqlite::Connection& conn, std::int64_t now_ms);

// Compares the store's schema with a fresh build of the ladder and, when they are equal,
// re-records the digest. Neither reads nor changes user_version.
error::Result<RebaselineOutcome> rebaseline(vesk_sqlite::Connection& conn);

// Adds the default half-life of every node type that has no row yet; never overwrites a row.
// Gives the number of rows inserted.
vesk_sqlite::Result<std::size_t> ensure_half_life_defaults(vesk_sqlite::Connection& conn,
                                                                std::int64_t now_ms);
// The same on the writer, as the daemon runs it at every start.
error::Result<std::size_t> ensure_half_life_defaults(Store& store, std::int64_t now_ms);

namespace detail {
// The digest of any ladder, for checking what the digest does and does not see.
std::string ladder_digest_of(std::span<const Rung> ladder);
}  // namespace detail

}  // namespace vesk_store::migrate
