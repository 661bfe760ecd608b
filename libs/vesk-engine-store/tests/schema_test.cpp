// The file format: a new file, reopening, the upgrades from every older version, failed upgrades,
// and files that must not be opened.

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine_fixture.h"
#include "vesk_base/log.h"
#include "vesk_engine_store/schema.h"
#include "vesk_testing/scoped_env.h"

namespace vesk_engine_store::testing {
namespace {

using Item = std::tuple<std::string, std::int64_t>;
using Objects = std::vector<std::tuple<std::string, std::string, std::string>>;

// Captures the type, name and SQL text of every user object, sorted by name, so that comparing two
// results compares whole schemas while leaving out SQLite's internal objects.
Objects schema_objects(Connection& conn) {
  auto rows = conn.query<std::tuple<std::string, std::string, std::string>>(
      "SELECT type, name, sql FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY name");
  EXPECT_TRUE(rows.has_value());
  return rows ? *rows : Objects{};
}

std::vector<Item> items(Connection& conn) {
  // Sorted by kind, then id, which is the order the upgrade cases list their expected items in.
  auto rows = conn.query<Item>("SELECT item_kind, open_id FROM context_package_items ORDER BY item_kind, open_id");
  EXPECT_TRUE(rows.has_value());
  return rows ? *rows : std::vector<Item>{};
}

// An older file as an earlier build left it: the version row, packages, and the items table of
// that version. Tables an older build may not have had are created by the base schema on open.
void write_old_file(TempEngine& engine, int version, std::string_view item_check, std::string_view extra_sql = "") {
  // Writes through `engine.raw()`, so the file exists with the old layout before the store ever
  // opens it.
  Connection conn = engine.raw();
  exec_ok(conn, "CREATE TABLE engine_schema (version INTEGER NOT NULL); INSERT INTO engine_schema VALUES (" +
                    std::to_string(version) + ");");
  exec_ok(conn,
          "CREATE TABLE context_packages (package_id TEXT PRIMARY KEY, scope_key_hash TEXT NOT NULL, "
          "compiler_version TEXT NOT NULL, policy_version TEXT NOT NULL, created_at_ms INTEGER NOT NULL, "
          "expires_at_ms INTEGER, token_cost INTEGER NOT NULL CHECK (token_cost >= 0)) STRICT;"
          "INSERT INTO context_packages VALUES ('p1', 'scope', 'c1', 'v1', 1, NULL, 10);");
  // `item_check` is pasted into the column definition; an empty string leaves the kind column with
  // no CHECK at all, as in version 1.
  exec_ok(conn,
          "CREATE TABLE context_package_items (package_id TEXT NOT NULL REFERENCES context_packages (package_id) "
          "ON DELETE CASCADE, item_kind TEXT NOT NULL " +
              std::string(item_check) + ", open_id INTEGER NOT NULL, PRIMARY KEY (package_id, item_kind, open_id)) STRICT;");
  // Runs after the three tables exist, so it can insert items or create an older receipts table.
  if (!extra_sql.empty()) exec_ok(conn, extra_sql);
}

TEST(EngineSchema, NewFileReachesTheNewestVersionWithEveryTableAndIndex) {
  TempEngine engine;
  // Captures log records so the test can see which migrations actually ran.
  vesk_base::log::Capture logs;
  auto store = engine.open();
  ASSERT_TRUE(store) << store.error().message();
  EXPECT_EQ(store->path(), engine.db());
  Connection& conn = store->conn();

  EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM engine_schema"), 1);
  EXPECT_EQ(count(conn, "SELECT version FROM engine_schema"), 7);

  auto tables = conn.query<std::string>(
      "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name");
  ASSERT_TRUE(tables);
  EXPECT_EQ(*tables, (std::vector<std::string>{"attention_assignments", "attention_experiments",
                                                "context_package_deliveries", "context_package_delivery_transitions",
                                                "context_package_item_features", "context_package_items",
                                                "context_package_omissions", "context_packages", "delivery_receipts",
                                                "engine_schema", "policy_params"}));
  auto indexes = conn.query<std::string>(
      "SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY name");
  ASSERT_TRUE(indexes);
  EXPECT_EQ(*indexes, (std::vector<std::string>{"attention_assignments_package", "idx_delivery_receipts_transition"}));

  // Receipts are a history now: an id of their own and the offered route.
  EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM pragma_table_info('delivery_receipts') WHERE name = 'id' AND pk = 1"), 1);
  // Both rows for transition 1 are accepted, so transition_id is no longer unique in the receipts
  // table.
  exec_ok(conn, "INSERT INTO delivery_receipts (transition_id, route, reason_code, decided_at_ms) VALUES (1, 3, 0, 1)");
  exec_ok(conn, "INSERT INTO delivery_receipts (transition_id, route, reason_code, decided_at_ms) VALUES (1, 3, 0, 2)");
  // Every table but the version table is STRICT.
  EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM pragma_table_list WHERE schema = 'main' AND strict = 0 "
                        "AND name NOT LIKE 'sqlite_%'"),
            1);

  // A new file starts at 5 and runs the last two upgrades.
  std::vector<std::string> applied;
  // Collects the version field of each migration record. A new file logs only the 6 and 7 rungs.
  for (const auto& r : logs.records()) {
    if (r.message == "delivery database migration applied") applied.push_back(*r.field("version"));
  }
  EXPECT_EQ(applied, (std::vector<std::string>{"6", "7"}));
}

// Reopening must not write: `total_changes` stays at 0, and SQLite's schema_version cookie, which
// changes with any schema change, keeps its value.
TEST(EngineSchema, ReopeningTheNewestVersionWritesNothing) {
  TempEngine engine;
  Objects before;
  std::int64_t schema_cookie = 0;
  {
    auto store = engine.open();
    ASSERT_TRUE(store) << store.error().message();
    before = schema_objects(store->conn());
    schema_cookie = count(store->conn(), "PRAGMA schema_version");
  }
  // A second reopen shows that the first reopen left nothing behind that a later open would act
  // on.
  for (int i = 0; i < 2; ++i) {
    auto store = engine.open();
    ASSERT_TRUE(store) << store.error().message();
    EXPECT_EQ(store->conn().total_changes(), 0);
    EXPECT_EQ(count(store->conn(), "PRAGMA schema_version"), schema_cookie);
    EXPECT_EQ(schema_objects(store->conn()), before);
    EXPECT_EQ(count(store->conn(), "SELECT COUNT(*) FROM engine_schema"), 1);
  }
}

// One old file: the version it claims, the CHECK on its item kinds, the item rows it holds, and
// the items expected once it reaches version 7.
struct UpgradeCase {
  const char* name;
  int version;
  const char* item_check;
  const char* items_sql;
  std::vector<Item> expected;
};

// Traced through the rungs: version 1 has no CHECK, so 'evidence' is stored and later becomes
// 'frame'. At version 3, a negative frame id becomes a message with the positive id, so -42 turns
// into message 42. A version 4 file keeps frame -3 as it is, because no rung above 4 converts it.
TEST(EngineSchema, OlderFilesAreUpgradedRungByRungIncludingTheirItemKinds) {
  const std::vector<UpgradeCase> cases = {
      {"version 1: evidence becomes frame on the way", 1, "", "('p1', 'node', 1), ('p1', 'evidence', 5), ('p1', 'contradiction', 9)",
       {{"contradiction", 9}, {"frame", 5}, {"node", 1}}},
      {"version 2: evidence becomes frame", 2, "CHECK (item_kind IN ('node', 'state', 'evidence', 'contradiction'))",
       "('p1', 'evidence', 4), ('p1', 'state', 2)", {{"frame", 4}, {"state", 2}}},
      {"version 3: negative frames become messages", 3,
       "CHECK (item_kind IN ('node', 'state', 'frame', 'sighting', 'contradiction'))",
       "('p1', 'frame', -42), ('p1', 'frame', 7), ('p1', 'sighting', 3)",
       {{"frame", 7}, {"message", 42}, {"sighting", 3}}},
      {"version 4: kinds unchanged", 4,
       "CHECK (item_kind IN ('node', 'state', 'frame', 'message', 'sighting', 'contradiction'))",
       "('p1', 'message', 8), ('p1', 'frame', -3)", {{"frame", -3}, {"message", 8}}},
  };
  // The shape every upgraded file must end in.
  Objects fresh;
  {
    // A new file's schema is the reference that every upgraded file must match exactly.
    TempEngine engine;
    auto store = engine.open();
    ASSERT_TRUE(store);
    fresh = schema_objects(store->conn());
  }
  for (const UpgradeCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempEngine engine;
    write_old_file(engine, c.version, c.item_check,
                   std::string("INSERT INTO context_package_items VALUES ") + c.items_sql);
    auto store = engine.open();
    ASSERT_TRUE(store) << store.error().message();
    EXPECT_EQ(items(store->conn()), c.expected);
    EXPECT_EQ(count(store->conn(), "SELECT version FROM engine_schema"), 7);
    EXPECT_EQ(count(store->conn(), "SELECT COUNT(*) FROM engine_schema"), 1);
    // Identical object SQL means the upgrade rebuilds each table with the same definition as a new
    // file.
    EXPECT_EQ(schema_objects(store->conn()), fresh);
    EXPECT_EQ(count(store->conn(), "SELECT COUNT(*) FROM pragma_foreign_key_check"), 0);
    // The package itself is carried along untouched.
    EXPECT_EQ(count(store->conn(), "SELECT token_cost FROM context_packages WHERE package_id = 'p1'"), 10);
  }
}

// Version 5 keyed receipts by transition. The upgrade numbers them by decided_at_ms, so 10
// (transition 200) gets 1, 20 (300) gets 2 and 30 (100) gets 3, not the order of the transition
// ids.
TEST(EngineSchema, VersionFiveReceiptsGetIdsInTheOrderOfTheirDecisions) {
  TempEngine engine;
  write_old_file(engine, 5, "CHECK (item_kind IN ('node', 'state', 'frame', 'message', 'sighting', 'contradiction'))",
                 "CREATE TABLE delivery_receipts (transition_id INTEGER PRIMARY KEY, route INTEGER NOT NULL CHECK "
                 "(route IN (0, 1, 2)), reason_code INTEGER NOT NULL, decided_at_ms INTEGER NOT NULL, "
                 "retry_after_ms INTEGER) STRICT;"
                 "INSERT INTO delivery_receipts VALUES (100, 1, 12, 30, NULL), (200, 0, 4, 10, 99), "
                 "(300, 2, 13, 20, NULL);");
  auto store = engine.open();
  ASSERT_TRUE(store) << store.error().message();
  using Row = std::tuple<std::int64_t, std::int64_t, std::int64_t, std::int64_t, std::int64_t, std::optional<std::int64_t>>;
  auto receipts = store->conn().query<Row>(
      "SELECT id, transition_id, route, reason_code, decided_at_ms, retry_after_ms FROM delivery_receipts ORDER BY id");
  ASSERT_TRUE(receipts);
  EXPECT_EQ(*receipts, (std::vector<Row>{{1, 200, 0, 4, 10, 99}, {2, 300, 2, 13, 20, std::nullopt},
                                         {3, 100, 1, 12, 30, std::nullopt}}));
  // After the upgrade, a second receipt for transition 100 is a new row instead of a replacement.
  EXPECT_TRUE(store->record(Receipt{100, ReceiptRoute::offered, 12, 40, std::nullopt}));
  EXPECT_EQ(count(store->conn(), "SELECT COUNT(*) FROM delivery_receipts WHERE transition_id = 100"), 2);
}

// 'bogus' passes version 1, which has no CHECK, but fails version 2's CHECK. The open fails with a
// SQLite error whose message mentions CHECK.
TEST(EngineSchema, FailedUpgradeRollsBackToTheLastCommittedVersion) {
  // Rung 1 -> 2 refuses a kind version 2 does not know; nothing of it stays.
  TempEngine engine;
  write_old_file(engine, 1, "", "INSERT INTO context_package_items VALUES ('p1', 'bogus', 1), ('p1', 'node', 2)");
  // Two attempts fail the same way, so the first one left nothing that changes how the second one
  // runs.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto store = engine.open();
    ASSERT_FALSE(store);
    ASSERT_TRUE(store.error().is<vesk_store::error::Sqlite>()) << store.error().debug();
    EXPECT_NE(store.error().message().find("CHECK"), std::string::npos) << store.error().message();
  }
  Connection conn = engine.raw();
  EXPECT_EQ(count(conn, "SELECT version FROM engine_schema"), 1);
  // No intermediate table named context_package_items_v1 survives the rollback, and the version
  // row still reads 1.
  EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'context_package_items_v1'"), 0);
  EXPECT_EQ(items(conn), (std::vector<Item>{{"bogus", 1}, {"node", 2}}));
}

TEST(EngineSchema, ExperimentTablesAlreadyPresentStopAtVersionSix) {
  TempEngine engine;
  {
    auto store = engine.open();
    ASSERT_TRUE(store);
    // Replaces the experiment table with one of a different shape and marks the file as version 6,
    // so the next open runs only the 6-to-7 rung against it.
    exec_ok(store->conn(),
            "DROP TABLE attention_assignments; DROP TABLE attention_experiments;"
            "CREATE TABLE attention_experiments (anything TEXT); UPDATE engine_schema SET version = 6;");
  }
  auto store = engine.open();
  ASSERT_FALSE(store);
  // That rung fails with a SQLite error; the version stays at 6, and attention_assignments is not
  // created.
  EXPECT_TRUE(store.error().is<vesk_store::error::Sqlite>()) << store.error().debug();
  Connection conn = engine.raw();
  EXPECT_EQ(count(conn, "SELECT version FROM engine_schema"), 6);
  EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'attention_assignments'"), 0);
}

TEST(EngineSchema, NewerFormatIsRefusedAndLeftUntouched) {
  TempEngine engine;
  Objects before;
  {
    auto store = engine.open();
    ASSERT_TRUE(store);
    // Dropping policy_params beforehand makes any table-creation work during the refused open
    // visible in the schema comparison below.
    exec_ok(store->conn(), "DROP TABLE policy_params; UPDATE engine_schema SET version = 8;");
    before = schema_objects(store->conn());
  }
  auto store = engine.open();
  ASSERT_FALSE(store);
  ASSERT_TRUE(store.error().is<vesk_store::error::FormatFromTheFuture>()) << store.error().debug();
  // The message names both the file's version and the newest version this build reads.
  EXPECT_EQ(store.error().message(), "database is format v8, this build understands v7 \u2014 upgrade vesk");
  Connection conn = engine.raw();
  EXPECT_EQ(schema_objects(conn), before);  // the missing table was not recreated
  EXPECT_EQ(count(conn, "SELECT version FROM engine_schema"), 8);
}

TEST(EngineSchema, WrongKeyIsRefusedNamingTheFile) {
  TempEngine engine;
  ASSERT_TRUE(engine.open());
  // Overwriting the stored key makes `fetch_or_create` return a key other than the one the file
  // was created with. The open then fails with NotEncryptedOrWrongKey, whose `path` names the
  // file.
  engine.keychain().put(KEY_SERVICE, "vesk", std::string(32, 'x'));
  auto other = vesk_store::key::SqlKey::fetch_or_create(KEY_SERVICE, engine.keychain());
  ASSERT_TRUE(other);
  auto store = EngineStore::open(engine.db(), *other);
  ASSERT_FALSE(store);
  ASSERT_TRUE(store.error().is<vesk_store::error::NotEncryptedOrWrongKey>()) << store.error().debug();
  EXPECT_EQ(store.error().get<vesk_store::error::NotEncryptedOrWrongKey>().path, engine.db());
}

TEST(EngineSchema, DefaultLocationIsBesideTheMainDatabase) {
  TempEngine engine;
  const fs::path data = engine.home().data_dir();
  // The default location is engine.db in the home's data directory, and `open_default` creates the
  // file there.
  EXPECT_EQ(EngineStore::default_path().value(), data / "engine.db");
  auto store = EngineStore::open_default(engine.key());
  ASSERT_TRUE(store) << store.error().message();
  EXPECT_EQ(store->path(), data / "engine.db");
  EXPECT_TRUE(fs::exists(data / "engine.db"));

  // ScopedEnv unsets HOME for the rest of the test. With no home to resolve, `open_default` fails
  // with an Io error.
  vesk_testing::ScopedEnv no_home("HOME", std::nullopt);
  auto homeless = EngineStore::open_default(engine.key());
  ASSERT_FALSE(homeless);
  EXPECT_TRUE(homeless.error().is<vesk_store::error::Io>());
}

}  // namespace
}  // namespace vesk_engine_store::testing
