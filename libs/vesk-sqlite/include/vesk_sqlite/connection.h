#pragma once
// A SQLite connection: RAII over sqlite3*, batches, prepared statements (cached or not),
// transactions, and small helpers for the usual one-statement patterns.
//
// One owner at a time: a Connection is not shared between threads.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_sqlite/error.h"
#include "vesk_sqlite/statement.h"
#include "vesk_sqlite/transaction.h"
#include "vesk_base/try.h"

namespace vesk_sqlite {

class Connection {
 public:
  static constexpr std::size_t default_cache_capacity = 64;

  // `flags` are SQLITE_OPEN_* bits; SQLITE_OPEN_EXRESCODE is always added, so codes are extended.
  static Result<Connection> open(const std::string& path, int flags);

  Connection() = default;
  ~Connection();
  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  explicit operator bool() const noexcept { return db_ != nullptr; }
  sqlite3* handle() const noexcept { return db_; }

  // Finalizes the cached statements and closes. Statements still held elsewhere keep the
  // handle alive until they go (sqlite3_close_v2).
  void close() noexcept;

  // Runs a batch of ';'-separated statements, discarding rows.
  Result<void> exec(std::string_view batch);

  // A fresh statement, finalized when dropped. Text after the first statement is an error.
  Result<Statement> prepare(std::string_view sql);
  // A statement from the cache keyed by the SQL text, returned to it when dropped. If the
  // cached one is in use, a second one is prepared.
  Result<Statement> prepared(std::string_view sql);
  void set_cache_capacity(std::size_t capacity);
  std::size_t cache_size() const noexcept;
  void clear_cache() noexcept;

  std::int64_t last_insert_rowid() const noexcept;
  std::int64_t changes() const noexcept;
  std::int64_t total_changes() const noexcept;
  bool autocommit() const noexcept;
  bool readonly() const noexcept;  // of the "main" database

  // A guard that rolls back unless committed. Immediate by default, for writes: it takes the write
  // lock at BEGIN, where a busy lock waits out the busy time-out. A deferred transaction that reads
  // before it writes fails at once on a busy lock instead (SQLite cannot wait while upgrading a
  // read), so a deferred one is only for reads that want one snapshot.
  Result<Transaction> transaction(Begin kind = Begin::immediate);

  // The error for a result code, with this connection's message.
  Error error(int rc) const;

  // ---- one-statement helpers (cached statements, positional or named(...) arguments) ----

  // Runs a statement to completion; gives the number of rows changed.
  template <class... Args>
  Result<std::int64_t> execute(std::string_view sql, const Args&... args);
  // The first row as T (see Statement::row), or nullopt when there is none.
  template <class T, class... Args>
  Result<std::optional<T>> one(std::string_view sql, const Args&... args);
  // Every row as T.
  template <class T, class... Args>
  Result<std::vector<T>> query(std::string_view sql, const Args&... args);
  // Whether the statement gives at least one row.
  template <class... Args>
  Result<bool> exists(std::string_view sql, const Args&... args);

 private:
  explicit Connection(sqlite3* db);

  sqlite3* db_ = nullptr;
  std::shared_ptr<detail::StatementCache> cache_;
};

// ---- templates ----

template <class... Args>
Result<std::int64_t> Connection::execute(std::string_view sql, const Args&... args) {
  auto stmt = VESK_TRY(prepared(sql));
  VESK_TRY(stmt.execute(args...));
  return changes();
}

template <class T, class... Args>
Result<std::optional<T>> Connection::one(std::string_view sql, const Args&... args) {
  auto stmt = VESK_TRY(prepared(sql));
  VESK_TRY(stmt.bind_all(args...));
  if (VESK_TRY(stmt.step()) == Step::done) return std::optional<T>{};
  std::optional<T> value(stmt.template row<T>());
  stmt.reset();
  return value;
}

template <class T, class... Args>
Result<std::vector<T>> Connection::query(std::string_view sql, const Args&... args) {
  auto stmt = VESK_TRY(prepared(sql));
  VESK_TRY(stmt.bind_all(args...));
  std::vector<T> rows;
  VESK_TRY(stmt.each([&rows](const Statement& s) { rows.push_back(s.template row<T>()); }));
  return rows;
}

template <class... Args>
Result<bool> Connection::exists(std::string_view sql, const Args&... args) {
  auto stmt = VESK_TRY(prepared(sql));
  VESK_TRY(stmt.bind_all(args...));
  const Step step = VESK_TRY(stmt.step());
  stmt.reset();
  return step == Step::row;
}

}  // namespace vesk_sqlite
