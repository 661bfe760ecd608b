// The transaction guard: commit keeps, everything else rolls back.

#include <sqlite3.h>
#include <gtest/gtest.h>

#include "vesk_base/sqlite/connection.h"

namespace {

using vesk_base::sqlite::Begin;
using vesk_base::sqlite::Connection;

class SqliteTransaction : public ::testing::Test {
 protected:
  void SetUp() override {
    auto conn = Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    ASSERT_TRUE(conn);
    db = std::move(*conn);
    ASSERT_TRUE(db.exec("PRAGMA foreign_keys = ON; CREATE TABLE p(id INTEGER PRIMARY KEY);"
                        "CREATE TABLE c(p INTEGER REFERENCES p(id) DEFERRABLE INITIALLY DEFERRED);"));
  }
  std::int64_t rows(const char* table) {
    return db.one<std::int64_t>(std::string("SELECT count(*) FROM ") + table).value().value();
  }
  Connection db;
};

TEST_F(SqliteTransaction, DroppedGuardRollsBack) {
  {
    auto tx = db.transaction();
    ASSERT_TRUE(tx);
    ASSERT_TRUE(db.execute("INSERT INTO p VALUES (1)"));
  }
  EXPECT_TRUE(db.autocommit());
  EXPECT_EQ(rows("p"), 0);
}

TEST_F(SqliteTransaction, CommitKeepsAndExplicitRollbackDiscards) {
  for (auto kind : {Begin::deferred, Begin::immediate, Begin::exclusive}) {
    auto tx = db.transaction(kind);
    ASSERT_TRUE(tx);
    ASSERT_TRUE(db.execute("INSERT INTO p DEFAULT VALUES"));
    ASSERT_TRUE(tx->commit());
    EXPECT_FALSE(tx->active());
  }
  EXPECT_EQ(rows("p"), 3);
  auto tx = db.transaction();
  ASSERT_TRUE(db.execute("DELETE FROM p"));
  ASSERT_TRUE(tx->rollback());
  EXPECT_EQ(rows("p"), 3);
}

TEST_F(SqliteTransaction, FailedCommitLeavesNoOpenTransaction) {
  auto tx = db.transaction();
  ASSERT_TRUE(tx);
  ASSERT_TRUE(db.execute("INSERT INTO p VALUES (1)"));
  ASSERT_TRUE(db.execute("INSERT INTO c VALUES (99)"));  // dangling, checked at COMMIT
  auto r = tx->commit();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().extended_code, SQLITE_CONSTRAINT_FOREIGNKEY);
  EXPECT_TRUE(db.autocommit());
  EXPECT_EQ(rows("p"), 0);
  EXPECT_EQ(rows("c"), 0);
}

TEST_F(SqliteTransaction, NestedBeginIsAnError) {
  auto outer = db.transaction();
  ASSERT_TRUE(outer);
  auto inner = db.transaction();
  ASSERT_FALSE(inner);
  EXPECT_EQ(inner.error().message, "cannot start a transaction within a transaction");
  // The failed inner begin did not end the outer one.
  EXPECT_FALSE(db.autocommit());
}

}  // namespace
