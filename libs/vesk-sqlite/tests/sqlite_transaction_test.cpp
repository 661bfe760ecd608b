// The transaction guard: commit keeps, everything else rolls back, and a write transaction waits
// for a busy write lock.

#include <sqlite3.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "vesk_sqlite/connection.h"
#include "vesk_testing/temp_dir.h"
#include "vesk_testing/wait.h"

namespace {

using vesk_sqlite::Begin;
using vesk_sqlite::Connection;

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

// A busy handler that tells when it is first asked and then keeps the caller waiting until it is
// released; SQLite's busy time-out is one such handler.
class HeldBusyHandler {
 public:
  static int callback(void* self, int /*count*/) { return static_cast<HeldBusyHandler*>(self)->wait(); }

  bool asked() {
    std::lock_guard lock(mutex_);
    return asked_;
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    released_cv_.notify_all();
  }

 private:
  int wait() {
    std::unique_lock lock(mutex_);
    asked_ = true;
    released_cv_.wait(lock, [this] { return released_; });
    return 1;  // try the lock again
  }

  // Guards asked_ and released_.
  std::mutex mutex_;
  std::condition_variable released_cv_;
  bool asked_ = false;
  bool released_ = false;
};

TEST(SqliteTransactionLocking, AWriteThatReadsFirstWaitsForTheWriteLockAndThenSucceeds) {
  vesk_testing::TempDir dir;
  const auto path = (dir / "shared.db").string();
  auto holder = Connection::open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  auto waiter = Connection::open(path, SQLITE_OPEN_READWRITE);
  ASSERT_TRUE(holder && waiter);
  ASSERT_TRUE(holder->exec("PRAGMA journal_mode = WAL; CREATE TABLE t(n INTEGER)"));
  HeldBusyHandler busy;
  sqlite3_busy_handler(waiter->handle(), &HeldBusyHandler::callback, &busy);

  auto held = holder->transaction();
  ASSERT_TRUE(held);
  ASSERT_TRUE(holder->execute("INSERT INTO t VALUES (1)"));

  // The waiter counts the rows and writes the next number: a read, then a write.
  std::atomic<bool> done{false};
  vesk_sqlite::Result<void> outcome;
  std::thread writer([&] {
    outcome = [&]() -> vesk_sqlite::Result<void> {
      auto tx = VESK_TRY(waiter->transaction());
      const auto rows = VESK_TRY(waiter->one<std::int64_t>("SELECT count(*) FROM t")).value_or(0);
      VESK_TRY(waiter->execute("INSERT INTO t VALUES (?)", rows + 1));
      return tx.commit();
    }();
    done = true;
  });

  ASSERT_TRUE(vesk_testing::wait_until([&] { return busy.asked() || done; }));
  EXPECT_TRUE(busy.asked()) << "the write lock was refused without waiting";
  ASSERT_TRUE(held->commit());
  busy.release();
  writer.join();

  ASSERT_TRUE(outcome) << outcome.error().message;
  // The waiter read after the holder committed, so it saw its row.
  EXPECT_EQ(holder->query<std::int64_t>("SELECT n FROM t ORDER BY n").value(), (std::vector<std::int64_t>{1, 2}));
}

}  // namespace
