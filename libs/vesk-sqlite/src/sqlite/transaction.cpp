// The transaction guard: commit, rollback, and the rollback of a guard dropped uncommitted.
#include "vesk_sqlite/transaction.h"

#include <utility>

#include "vesk_sqlite/connection.h"

namespace vesk_sqlite {

Transaction::~Transaction() { rollback_quietly(); }

Transaction::Transaction(Transaction&& other) noexcept : conn_(std::exchange(other.conn_, nullptr)) {}

Transaction& Transaction::operator=(Transaction&& other) noexcept {
  if (this != &other) {
    rollback_quietly();
    conn_ = std::exchange(other.conn_, nullptr);
  }
  return *this;
}

Result<void> Transaction::commit() {
  Connection* conn = std::exchange(conn_, nullptr);
  if (conn == nullptr) return {};
  auto r = conn->execute("COMMIT");
  if (!r) {
    // A failed COMMIT (busy, constraint) can leave the transaction open; never leave it so.
    if (!conn->autocommit()) (void)conn->execute("ROLLBACK");
    return std::unexpected(std::move(r.error()));
  }
  return {};
}

Result<void> Transaction::rollback() {
  Connection* conn = std::exchange(conn_, nullptr);
  if (conn == nullptr || conn->autocommit()) return {};
  VESK_TRY(conn->execute("ROLLBACK"));
  return {};
}

void Transaction::rollback_quietly() noexcept {
  Connection* conn = std::exchange(conn_, nullptr);
  // SQLite may already have rolled back on its own (a full disk, an interrupt).
  if (conn != nullptr && *conn && !conn->autocommit()) (void)conn->execute("ROLLBACK");
}

}  // namespace vesk_sqlite
