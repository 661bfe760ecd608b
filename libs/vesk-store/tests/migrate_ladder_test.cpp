// The ladder's walk: new stores, reopened stores, old stores, stores from the future, edited
// ladders and failing rungs.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "schema_fixture.h"
#include "vesk_base/log.h"
#include "vesk_store/migrate.h"

namespace vesk_store::testing {
namespace {

namespace fs = std::filesystem;

// Creates a directory with a unique name under the system temp directory and removes it, with
// everything inside, when destroyed.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "vesk-migrate-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the writable buffer of pattern and returns that same buffer.
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(path_, ec);
  }
  fs::path path() const { return path_; }

 private:
  fs::path path_;
};

// Reads the whole file as raw bytes, so that a store can be compared before and after an open.
std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Collects the "version" field of each "migration applied" record in log order; for a full climb
// this gives "1" through "27".
std::vector<std::string> applied_versions(const vesk_base::log::Capture& capture) {
  std::vector<std::string> versions;
  for (const auto& record : capture.records()) {
    if (record.message == "migration applied") versions.push_back(*record.field("version"));
  }
  return versions;
}

// Versions must run 1, 2, 3 and so on with no gap, and the last rung must be SUPPORTED_VERSION.
TEST(MigrateLadder, LadderIsContiguousFromOne) {
  std::uint32_t expected = 1;
  for (const auto& rung : migrate::LADDER) EXPECT_EQ(rung.version, expected++);
  EXPECT_EQ(migrate::LADDER.back().version, migrate::SUPPORTED_VERSION);
}

// A fresh in-memory store climbs every rung and is seeded with created_at 1234. The seed writes
// four schema_meta keys, one pixel_bytes_on_disk counter at 0, and eleven decay_policy rows
// stamped 1234. The log shows one "migration applied" record per rung, then "schema ready" at info
// from 0 to 27.
TEST(MigrateLadder, NewStoreClimbsAllRungsAndIsSeeded) {
  vesk_base::log::Capture capture;
  Connection conn = open_memory();
  ASSERT_TRUE(migrate::migrate(conn, 1234).has_value());

  EXPECT_EQ(*migrate::user_version(conn), 27u);
  EXPECT_EQ(scalar(conn, "SELECT count(*) FROM schema_meta"), 4);
  EXPECT_EQ(text(conn, "SELECT value FROM schema_meta WHERE key = 'store_format_version'"), "27");
  EXPECT_EQ(text(conn, "SELECT value FROM schema_meta WHERE key = 'created_at_ms'"), "1234");
  EXPECT_EQ(text(conn, "SELECT value FROM schema_meta WHERE key = 'created_by_version'"), "0.1.0");
  EXPECT_EQ(text(conn, "SELECT value FROM schema_meta WHERE key = 'ladder_digest'"), migrate::ladder_digest());
  EXPECT_EQ(scalar(conn, "SELECT count(*) FROM store_counters"), 1);
  EXPECT_EQ(scalar(conn, "SELECT value FROM store_counters WHERE key = 'pixel_bytes_on_disk'"), 0);
  EXPECT_EQ(scalar(conn, "SELECT count(*) FROM decay_policy"), 11);
  EXPECT_EQ(scalar(conn, "SELECT count(*) FROM decay_policy WHERE updated_at_ms = 1234"), 11);
  // Ordering by rowid follows insertion order, so this pins both the seeded half-lives and their
  // order, with "*" first.
  EXPECT_EQ(text(conn, "SELECT group_concat(node_type || '=' || half_life_days, ' ') FROM "
                       "(SELECT * FROM decay_policy ORDER BY rowid)"),
            "*=14.0 decision=120.0 open_question=90.0 person=60.0 project=45.0 repo=45.0 task=21.0 "
            "file=7.0 url=10.0 window=3.0 topic=3.0");

  std::vector<std::string> expected;
  for (int v = 1; v <= 27; ++v) expected.push_back(std::to_string(v));
  EXPECT_EQ(applied_versions(capture), expected);
  const auto records = capture.records();
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.back().message, "schema ready");
  EXPECT_EQ(records.back().level, vesk_base::log::Level::info);
  EXPECT_EQ(*records.back().field("from"), "0");
  EXPECT_EQ(*records.back().field("to"), "27");
}

// Opening a store already at the current version must write nothing. total_changes stays 0, no log
// record appears, and the file's bytes are identical. The created_at argument 2 is ignored.
TEST(MigrateLadder, ReopeningACurrentStoreWritesNothing) {
  TempDir dir;
  const fs::path path = dir.path() / "user.db";
  {
    Connection conn = open_file(path.string());
    ASSERT_TRUE(migrate::migrate(conn, 1).has_value());
  }
  const std::string before = file_bytes(path);
  {
    vesk_base::log::Capture capture;
    Connection conn = open_file(path.string());
    ASSERT_TRUE(migrate::migrate(conn, 2).has_value());
    EXPECT_EQ(conn.total_changes(), 0);
    EXPECT_TRUE(capture.records().empty());
  }
  EXPECT_EQ(file_bytes(path), before);
}

// A store at 26 that was already seeded at 500 receives only rung 27. Its seed is left as it was
// (created_at_ms 500, decay rows still stamped 500), but the recorded digest is replaced with the
// current one.
TEST(MigrateLadder, StoreAtVersion26GetsOnlyRung27AndKeepsItsSeed) {
  Connection conn = open_memory();
  build_to(conn, 26);
  ASSERT_TRUE(migrate::seed(conn, 500).has_value());
  // A digest unlike the current one, as an older release would have recorded.
  exec_ok(conn, "UPDATE schema_meta SET value = 'an-older-digest' WHERE key = 'ladder_digest'");
  // A blocker compiled under the old predicate, which rung 27 rewrites.
  exec_ok(conn,
          "INSERT INTO semantic_states (id, stable_key, state_class, predicate, value, status, authority, "
          "valid_from_ms, compiler_version, created_at_ms, epistemic_status) "
          "VALUES (1, 'k', 'blocker', 'lifecycle', 'open', 'current', 'observed', 1, 'c1', 1, 'supported')");

  vesk_base::log::Capture capture;
  ASSERT_TRUE(migrate::migrate(conn, 900).has_value());
  EXPECT_EQ(applied_versions(capture), std::vector<std::string>{"27"});
  EXPECT_EQ(*migrate::user_version(conn), 27u);
  EXPECT_EQ(text(conn, "SELECT value FROM schema_meta WHERE key = 'created_at_ms'"), "500");
  EXPECT_EQ(scalar(conn, "SELECT count(*) FROM schema_meta"), 4);
  EXPECT_EQ(scalar(conn, "SELECT count(*) FROM decay_policy WHERE updated_at_ms = 500"), 11);
  EXPECT_EQ(text(conn, "SELECT value FROM schema_meta WHERE key = 'ladder_digest'"), migrate::ladder_digest());
  // Rung 27 rewrote the row from lifecycle:open to blocking:active.
  EXPECT_EQ(text(conn, "SELECT predicate || ':' || value FROM semantic_states WHERE id = 1"), "blocking:active");
  // The final "schema ready" record reports where the climb started.
  EXPECT_EQ(*capture.records().back().field("from"), "26");
}

// A store with no recorded digest is refused as if its ladder had changed. found holds an
// explanatory text instead of a digest, and the message explains how to re-record the fingerprint.
TEST(MigrateLadder, MissingDigestIsRefusedAsChangedLadder) {
  Connection conn = migrated_memory();
  exec_ok(conn, "DELETE FROM schema_meta WHERE key = 'ladder_digest'");
  auto r = migrate::migrate(conn, 2);
  ASSERT_FALSE(r.has_value());
  ASSERT_TRUE(r.error().is<error::LadderChanged>());
  EXPECT_EQ(r.error().get<error::LadderChanged>().expected, migrate::ladder_digest());
  EXPECT_EQ(r.error().get<error::LadderChanged>().found, "none (created before this check existed)");
  EXPECT_EQ(r.error().message(),
            "migration ladder changed since this store was created (expected digest " + migrate::ladder_digest() +
                ", found none (created before this check existed)) \u2014 a rung was edited in place. Run "
                "`veskd migrate --accept-ladder`: it compares this store's schema against the ladder and "
                "re-records the fingerprint only if they match. If they do not, add a new rung instead of "
                "editing a shipped one.");
  // The seed is not consulted: nothing was written back.
  EXPECT_EQ(scalar(conn, "SELECT count(*) FROM schema_meta"), 3);
}

// A stored digest that does not match is refused, with both the stored value and the current one
// in the error.
TEST(MigrateLadder, DifferentDigestIsRefusedWithBothDigests) {
  Connection conn = migrated_memory();
  exec_ok(conn, "UPDATE schema_meta SET value = '0123456789abcdef' WHERE key = 'ladder_digest'");
  auto r = migrate::migrate(conn, 2);
  ASSERT_FALSE(r.has_value());
  ASSERT_TRUE(r.error().is<error::LadderChanged>());
  EXPECT_EQ(r.error().get<error::LadderChanged>().found, "0123456789abcdef");
  EXPECT_EQ(r.error().get<error::LadderChanged>().expected, migrate::ladder_digest());
}

// A file at user_version 28 is above the supported 27 and is refused with FormatFromTheFuture. Its
// bytes afterwards match those before, so the refusal comes before any write.
TEST(MigrateLadder, StoreFromTheFutureIsRefusedAndLeftUntouched) {
  TempDir dir;
  const fs::path path = dir.path() / "user.db";
  {
    Connection conn = open_file(path.string());
    exec_ok(conn, "CREATE TABLE later (x INTEGER); PRAGMA user_version = 28");
  }
  const std::string before = file_bytes(path);
  {
    Connection conn = open_file(path.string());
    auto r = migrate::migrate(conn, 1);
    ASSERT_FALSE(r.has_value());
    ASSERT_TRUE(r.error().is<error::FormatFromTheFuture>());
    EXPECT_EQ(r.error().get<error::FormatFromTheFuture>().found, 28u);
    EXPECT_EQ(r.error().get<error::FormatFromTheFuture>().supported, 27u);
    EXPECT_EQ(r.error().message(), "database is format v28, this build understands v27 \u2014 upgrade vesk");
  }
  EXPECT_EQ(file_bytes(path), before);
}

// Each rung runs in its own transaction. Rung 6 commits, rung 7 fails and only rung 7 rolls back,
// and the error reports the step from 6 to 7. The connection ends with no transaction open. Once
// the obstacle is removed, the next migrate climbs to 27 and seeds.
TEST(MigrateLadder, FailingRungRollsBackAloneAndTheNextOpenRetries) {
  Connection conn = open_memory();
  build_to(conn, 5);
  // Rung 7 creates frame_reads with a plain create; a table already there makes it fail.
  exec_ok(conn, "CREATE TABLE frame_reads (x INTEGER)");

  vesk_base::log::Capture capture;
  auto r = migrate::migrate(conn, 1);
  ASSERT_FALSE(r.has_value());
  ASSERT_TRUE(r.error().is<error::Migration>());
  const auto& failure = r.error().get<error::Migration>();
  EXPECT_EQ(failure.from_version, 6u);
  EXPECT_EQ(failure.to_version, 7u);
  EXPECT_EQ(r.error().message(), "migration 6 -> 7 failed; schema unchanged at 6: table frame_reads already exists");
  EXPECT_EQ(applied_versions(capture), std::vector<std::string>{"6"});

  EXPECT_EQ(*migrate::user_version(conn), 6u);
  // autocommit being true shows that the failed rung's transaction was closed, not left open.
  EXPECT_TRUE(conn.autocommit());
  // Rung 6 stayed; rung 7's drop of blob_reads was rolled back with the rest of it.
  EXPECT_EQ(scalar(conn, "SELECT count(*) FROM sqlite_master WHERE name = 'edge_rejections'"), 1);
  EXPECT_EQ(scalar(conn, "SELECT count(*) FROM sqlite_master WHERE name = 'blob_reads'"), 1);
  // Seeding happens only after the last rung, so a climb that stops part way leaves schema_meta
  // empty.
  EXPECT_EQ(scalar(conn, "SELECT count(*) FROM schema_meta"), 0);

  exec_ok(conn, "DROP TABLE frame_reads");
  ASSERT_TRUE(migrate::migrate(conn, 2).has_value());
  EXPECT_EQ(*migrate::user_version(conn), 27u);
  // The retry seeds with its own created_at argument, 2.
  EXPECT_EQ(text(conn, "SELECT value FROM schema_meta WHERE key = 'created_at_ms'"), "2");
}

// A store built to 20 and never seeded climbs the remaining rungs, then gets its seed stamped 77.
TEST(MigrateLadder, StoreWhoseSeedNeverCompletedIsSeededAfterItsRungs) {
  Connection conn = open_memory();
  build_to(conn, 20);
  ASSERT_TRUE(migrate::migrate(conn, 77).has_value());
  EXPECT_EQ(text(conn, "SELECT value FROM schema_meta WHERE key = 'created_at_ms'"), "77");
  EXPECT_EQ(scalar(conn, "SELECT count(*) FROM decay_policy"), 11);
}

// ensure_half_life_defaults inserts a default only for node types that have no row, and returns
// how many it inserted. The edited 'file' row keeps 30.0@20. Once 'topic' is deleted, one row
// comes back with its default 3.0, stamped 50.
TEST(MigrateLadder, EnsureHalfLifeDefaultsAddsOnlyMissingTypes) {
  Connection conn = migrated_memory(10);
  exec_ok(conn, "UPDATE decay_policy SET half_life_days = 30.0, updated_at_ms = 20 WHERE node_type = 'file'");
  auto none = migrate::ensure_half_life_defaults(conn, 40);
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(*none, 0u);
  EXPECT_EQ(text(conn, "SELECT half_life_days || '@' || updated_at_ms FROM decay_policy WHERE node_type = 'file'"),
            "30.0@20");

  exec_ok(conn, "DELETE FROM decay_policy WHERE node_type = 'topic'");
  auto one = migrate::ensure_half_life_defaults(conn, 50);
  ASSERT_TRUE(one.has_value());
  EXPECT_EQ(*one, 1u);
  EXPECT_EQ(text(conn, "SELECT half_life_days || '@' || updated_at_ms FROM decay_policy WHERE node_type = 'topic'"),
            "3.0@50");
}

// Seeding a store that is already seeded fails with error::Sqlite. The whole seed rolls back, so
// the 11 decay rows and 4 schema_meta rows from the first seed remain.
TEST(MigrateLadder, SeedTwiceIsAnError) {
  Connection conn = migrated_memory();
  auto r = migrate::seed(conn, 5);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().is<error::Sqlite>());
  // Rolled back whole: the first seed's rows are as they were.
  EXPECT_EQ(scalar(conn, "SELECT count(*) FROM decay_policy"), 11);
  EXPECT_EQ(scalar(conn, "SELECT count(*) FROM schema_meta"), 4);
}

}  // namespace
}  // namespace vesk_store::testing
