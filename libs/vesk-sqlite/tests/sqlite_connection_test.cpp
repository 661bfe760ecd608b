// The connection: opening, batches, one-statement preparation and the statement cache.

#include <sqlite3.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "vesk_sqlite/connection.h"
#include "vesk_testing/temp_dir.h"

namespace {

using vesk_sqlite::Connection;
using vesk_sqlite::Statement;

Connection memory() {
  auto conn = Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  EXPECT_TRUE(conn.has_value());
  return std::move(*conn);
}

TEST(SqliteConnection, OpenFailureCarriesCodeAndText) {
  vesk_testing::TempDir dir;
  auto path = dir / "missing" / "x.db";
  auto conn = Connection::open(path.string(), SQLITE_OPEN_READONLY);
  ASSERT_FALSE(conn.has_value());
  EXPECT_EQ(conn.error().code, SQLITE_CANTOPEN);
  EXPECT_FALSE(conn.error().message.empty());
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(SqliteConnection, ExecRunsABatchAndReportsTheFailingStatement) {
  auto db = memory();
  ASSERT_TRUE(db.exec("CREATE TABLE t(x INTEGER); INSERT INTO t VALUES (1); INSERT INTO t VALUES (2);"));
  EXPECT_EQ(db.one<std::int64_t>("SELECT count(*) FROM t").value(), 2);

  auto bad = db.exec("INSERT INTO t VALUES (3); INSERT INTO missing VALUES (4);");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().code, SQLITE_ERROR);
  EXPECT_EQ(bad.error().message, "no such table: missing");
  // Statements before the failing one ran (a batch is not a transaction).
  EXPECT_EQ(db.one<std::int64_t>("SELECT count(*) FROM t").value(), 3);
}

TEST(SqliteConnection, PrepareTakesExactlyOneStatement) {
  auto db = memory();
  struct Case {
    const char* sql;
    bool ok;
  };
  const Case cases[] = {
      {"SELECT 1", true},
      {"SELECT 1;", true},
      {"SELECT 1; -- trailing comment\n", true},
      {"SELECT 1; /* block */ ;", true},
      {"SELECT 1; SELECT 2", false},
      {"", false},
      {"  -- only a comment", false},
      {"SELEC 1", false},
  };
  for (const auto& c : cases) {
    auto stmt = db.prepare(c.sql);
    EXPECT_EQ(stmt.has_value(), c.ok) << c.sql;
    auto cached = db.prepared(c.sql);
    EXPECT_EQ(cached.has_value(), c.ok) << c.sql;
  }
  EXPECT_EQ(db.prepare("SELEC 1").error().message, "near \"SELEC\": syntax error");
}

TEST(SqliteConnection, CacheReusesStatementsAndHandsOutASecondWhileOneIsBusy) {
  auto db = memory();
  sqlite3_stmt* first = nullptr;
  sqlite3_stmt* second = nullptr;
  {
    auto a = db.prepared("SELECT ?1");
    ASSERT_TRUE(a);
    first = a->handle();
    ASSERT_TRUE(a->bind(1, 7));
    ASSERT_EQ(a->step().value(), vesk_sqlite::Step::row);
    // The same SQL while the first is in use: a separate statement, not the busy one.
    auto b = db.prepared("SELECT ?1");
    ASSERT_TRUE(b);
    second = b->handle();
    EXPECT_NE(second, first);
    EXPECT_EQ(a->column<int>(0), 7);
  }
  // One of the two was kept, the other finalized.
  EXPECT_EQ(db.cache_size(), 1u);
  auto again = db.prepared("SELECT ?1");
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->handle() == first || again->handle() == second);
  // Returned statements come back reset with their bindings cleared.
  ASSERT_EQ(again->step().value(), vesk_sqlite::Step::row);
  EXPECT_TRUE(again->column_is_null(0));
}

TEST(SqliteConnection, CacheEvictsTheLeastRecentlyUsed) {
  auto db = memory();
  db.set_cache_capacity(2);
  sqlite3_stmt* one = db.prepared("SELECT 1")->handle();
  (void)db.prepared("SELECT 2");
  (void)db.prepared("SELECT 1");  // now the most recent
  (void)db.prepared("SELECT 3");  // evicts SELECT 2
  EXPECT_EQ(db.cache_size(), 2u);
  EXPECT_EQ(db.prepared("SELECT 1")->handle(), one);
  db.set_cache_capacity(0);
  EXPECT_EQ(db.cache_size(), 0u);
}

TEST(SqliteConnection, StatementsMayOutliveTheirConnection) {
  Statement cached;
  Statement plain;
  {
    auto db = memory();
    cached = std::move(*db.prepared("SELECT 1"));
    plain = std::move(*db.prepare("SELECT 2"));
  }
  // The connection stays a zombie until its last statement is finalized; nothing dangles.
  ASSERT_EQ(cached.step().value(), vesk_sqlite::Step::row);
  EXPECT_EQ(cached.column<int>(0), 1);
}

TEST(SqliteConnection, ClosedOrMovedFromConnectionRefusesWork) {
  auto db = memory();
  Connection moved = std::move(db);
  moved.close();
  for (Connection* c : {&db, &moved}) {
    EXPECT_FALSE(*c);
    EXPECT_EQ(c->exec("SELECT 1").error().code, SQLITE_MISUSE);
    EXPECT_EQ(c->prepare("SELECT 1").error().code, SQLITE_MISUSE);
    EXPECT_EQ(c->prepared("SELECT 1").error().code, SQLITE_MISUSE);
  }
}

TEST(SqliteConnection, CountsChangesAndRowids) {
  auto db = memory();
  ASSERT_TRUE(db.exec("CREATE TABLE t(id INTEGER PRIMARY KEY, x TEXT)"));
  auto base = db.total_changes();
  ASSERT_TRUE(db.execute("INSERT INTO t(x) VALUES (?)", "a"));
  EXPECT_EQ(db.last_insert_rowid(), 1);
  ASSERT_TRUE(db.execute("INSERT INTO t(x) VALUES (?)", "b"));
  EXPECT_EQ(db.last_insert_rowid(), 2);
  EXPECT_EQ(db.execute("UPDATE t SET x = 'c'").value(), 2);
  EXPECT_EQ(db.changes(), 2);
  EXPECT_EQ(db.total_changes() - base, 4);
}

TEST(SqliteConnection, OneQueryExists) {
  auto db = memory();
  ASSERT_TRUE(db.exec("CREATE TABLE t(k TEXT PRIMARY KEY, v INTEGER); INSERT INTO t VALUES ('a', 1), ('b', NULL), ('c', 3);"));
  EXPECT_EQ(db.one<std::int64_t>("SELECT v FROM t WHERE k = ?", "a").value(), 1);
  EXPECT_EQ(db.one<std::int64_t>("SELECT v FROM t WHERE k = ?", "zz").value(), std::nullopt);
  auto null_value = db.one<std::optional<std::int64_t>>("SELECT v FROM t WHERE k = ?", "b").value();
  ASSERT_TRUE(null_value.has_value());
  EXPECT_EQ(*null_value, std::nullopt);

  using Row = std::tuple<std::string, std::optional<std::int64_t>>;
  auto rows = db.query<Row>("SELECT k, v FROM t WHERE k >= :from ORDER BY k", vesk_sqlite::named(":from", "b"));
  ASSERT_TRUE(rows);
  EXPECT_EQ(*rows, (std::vector<Row>{{"b", std::nullopt}, {"c", 3}}));

  EXPECT_TRUE(db.exists("SELECT 1 FROM t WHERE k = ?", "c").value());
  EXPECT_FALSE(db.exists("SELECT 1 FROM t WHERE k = ?", "d").value());
  EXPECT_FALSE(db.one<int>("SELECT v FROM nowhere").has_value());
}

TEST(SqliteConnection, ReadOnlyConnectionRefusesWrites) {
  vesk_testing::TempDir dir;
  auto path = dir / "ro.db";
  {
    auto rw = Connection::open(path.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    ASSERT_TRUE(rw);
    ASSERT_TRUE(rw->exec("CREATE TABLE t(x)"));
  }
  auto ro = Connection::open(path.string(), SQLITE_OPEN_READONLY);
  ASSERT_TRUE(ro);
  EXPECT_TRUE(ro->readonly());
  auto write = ro->execute("INSERT INTO t VALUES (1)");
  ASSERT_FALSE(write);
  EXPECT_EQ(write.error().code, SQLITE_READONLY);
}

}  // namespace
