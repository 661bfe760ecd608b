#pragma once
// A transaction guard: BEGIN on creation, ROLLBACK on destruction unless committed.
// The guard points at its connection, which must stay where it is while the guard lives.

#include "vesk_sqlite/error.h"
#include "vesk_sqlite/statement.h"

namespace vesk_sqlite {

class Connection;

enum class Begin { deferred, immediate, exclusive };

class Transaction {
 public:
  ~Transaction();
  Transaction(Transaction&& other) noexcept;
  Transaction& operator=(Transaction&& other) noexcept;
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  // Whether the guard still owns an open transaction.
  bool active() const noexcept { return conn_ != nullptr; }
  Connection& connection() const noexcept { return *conn_; }

  // On failure the transaction is rolled back (if SQLite left it open) and the guard is spent.
  Result<void> commit();
  Result<void> rollback();

 private:
  friend class Connection;
  explicit Transaction(Connection& conn) noexcept : conn_(&conn) {}
  void rollback_quietly() noexcept;

  Connection* conn_ = nullptr;
};

}  // namespace vesk_sqlite
