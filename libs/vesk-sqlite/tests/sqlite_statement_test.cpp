// Statements: typed binds and reads, named parameters, stepping and error codes.

#include <sqlite3.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "vesk_sqlite/connection.h"

namespace {

using vesk_sqlite::Connection;
using vesk_sqlite::Step;

class SqliteStatement : public ::testing::Test {
 protected:
  void SetUp() override {
    auto conn = Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    ASSERT_TRUE(conn);
    db = std::move(*conn);
  }
  // The storage class SQLite reports for a bound value.
  template <class T>
  int type_of(const T& value) {
    auto stmt = db.prepared("SELECT typeof(?1), ?1");
    EXPECT_TRUE(stmt->bind(1, value));
    EXPECT_EQ(stmt->step().value(), Step::row);
    return stmt->column_type(1);
  }
  Connection db;
};

TEST_F(SqliteStatement, BindsRoundTripWithTheirStorageClass) {
  EXPECT_EQ(type_of(std::numeric_limits<std::int64_t>::min()), SQLITE_INTEGER);
  EXPECT_EQ(type_of(true), SQLITE_INTEGER);
  EXPECT_EQ(type_of(2.5), SQLITE_FLOAT);
  EXPECT_EQ(type_of(std::string_view()), SQLITE_TEXT);  // an empty text is not NULL
  EXPECT_EQ(type_of(std::vector<std::uint8_t>{}), SQLITE_BLOB);  // nor an empty blob
  EXPECT_EQ(type_of(std::optional<int>()), SQLITE_NULL);
  EXPECT_EQ(type_of(vesk_sqlite::null), SQLITE_NULL);
  EXPECT_EQ(type_of(std::nullopt), SQLITE_NULL);

  auto stmt = db.prepared("SELECT ?1, ?2, ?3, ?4, ?5, ?6");
  const std::string text("a\0b\xC3\xA9", 5);
  const std::array<std::uint8_t, 3> bytes{0, 255, 7};
  ASSERT_TRUE(stmt->bind_all(std::numeric_limits<std::int64_t>::max(), -0.25, text, bytes, std::optional<int>(4),
                             std::optional<std::string>()));
  ASSERT_EQ(stmt->step().value(), Step::row);
  auto row = stmt->row<std::tuple<std::int64_t, double, std::string, std::vector<std::uint8_t>, std::optional<int>,
                                  std::optional<std::string>>>();
  EXPECT_EQ(std::get<0>(row), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(std::get<1>(row), -0.25);
  EXPECT_EQ(std::get<2>(row), text);  // embedded NUL and UTF-8 kept
  EXPECT_EQ(std::get<3>(row), (std::vector<std::uint8_t>{0, 255, 7}));
  EXPECT_EQ(std::get<4>(row), 4);
  EXPECT_EQ(std::get<5>(row), std::nullopt);
}

TEST_F(SqliteStatement, NamedParameters) {
  auto stmt = db.prepare("SELECT :a || @b || $c");
  ASSERT_TRUE(stmt);
  ASSERT_TRUE(stmt->bind(":a", "x"));
  ASSERT_TRUE(stmt->bind("@b", "y"));
  ASSERT_TRUE(stmt->bind("$c", "z"));
  ASSERT_EQ(stmt->step().value(), Step::row);
  EXPECT_EQ(stmt->column<std::string>(0), "xyz");

  auto unknown = stmt->bind(":nope", 1);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().code, SQLITE_RANGE);
  EXPECT_EQ(unknown.error().message, "no parameter named :nope");

  auto out_of_range = stmt->bind(9, 1);
  ASSERT_FALSE(out_of_range);
  EXPECT_EQ(out_of_range.error().code, SQLITE_RANGE);
}

TEST_F(SqliteStatement, RebindingAfterAStepStartsOver) {
  ASSERT_TRUE(db.exec("CREATE TABLE t(x INTEGER)"));
  auto insert = db.prepare("INSERT INTO t VALUES (?)");
  for (int i = 1; i <= 3; ++i) ASSERT_TRUE(insert->execute(i));
  auto select = db.prepare("SELECT x FROM t WHERE x >= ? ORDER BY x");
  ASSERT_TRUE(select->bind(1, 2));
  ASSERT_EQ(select->step().value(), Step::row);
  EXPECT_EQ(select->column<int>(0), 2);
  // Mid-iteration rebind: no misuse error, the query restarts.
  ASSERT_TRUE(select->bind(1, 1));
  ASSERT_EQ(select->step().value(), Step::row);
  EXPECT_EQ(select->column<int>(0), 1);
}

TEST_F(SqliteStatement, StepErrorsCarryExtendedCodeAndMessage) {
  ASSERT_TRUE(db.exec("CREATE TABLE t(x INTEGER NOT NULL CHECK (x > 0), u TEXT UNIQUE)"));
  struct Case {
    std::int64_t x;
    const char* u;
    int extended;
    const char* message;
  };
  ASSERT_TRUE(db.execute("INSERT INTO t VALUES (?, ?)", 1, "taken"));
  const Case cases[] = {
      {0, "a", SQLITE_CONSTRAINT_CHECK, "CHECK constraint failed: x > 0"},
      {2, "taken", SQLITE_CONSTRAINT_UNIQUE, "UNIQUE constraint failed: t.u"},
  };
  for (const auto& c : cases) {
    auto r = db.execute("INSERT INTO t VALUES (?, ?)", c.x, c.u);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, SQLITE_CONSTRAINT);
    EXPECT_EQ(r.error().extended_code, c.extended);
    EXPECT_EQ(r.error().message, c.message);
  }
  auto null_x = db.execute("INSERT INTO t VALUES (?, ?)", vesk_sqlite::null, "b");
  ASSERT_FALSE(null_x);
  EXPECT_EQ(null_x.error().extended_code, SQLITE_CONSTRAINT_NOTNULL);
  // The cached statement is usable again after a failure.
  EXPECT_TRUE(db.execute("INSERT INTO t VALUES (?, ?)", 5, "fresh"));
}

TEST_F(SqliteStatement, EachStopsOnFalseOrError) {
  ASSERT_TRUE(db.exec("CREATE TABLE t(x INTEGER); INSERT INTO t VALUES (1), (2), (3), (4);"));
  auto stmt = db.prepare("SELECT x FROM t ORDER BY x");
  std::vector<int> seen;
  ASSERT_TRUE(stmt->each([&](const auto& s) {
    seen.push_back(s.template column<int>(0));
    return seen.size() < 2;
  }));
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));

  seen.clear();
  auto r = stmt->each([&](const auto& s) -> vesk_sqlite::Result<void> {
    seen.push_back(s.template column<int>(0));
    if (seen.size() == 3) return std::unexpected(vesk_sqlite::Error{SQLITE_ABORT, SQLITE_ABORT, "stop"});
    return {};
  });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "stop");
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
}

}  // namespace
