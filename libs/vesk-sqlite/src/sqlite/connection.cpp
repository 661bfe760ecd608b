// The connection: opening, batches, preparing (cached or not) and beginning transactions.
#include "vesk_sqlite/connection.h"

#include <sqlite3.h>

#include <cassert>
#include <utility>

#include "sqlite/error_of.h"
#include "sqlite/statement_cache.h"
#include "vesk_base/enum_table.h"

namespace vesk_sqlite {

namespace {

// True for empty text or text made only of the six ASCII whitespace characters. It lets
// prepare_one skip a second parse when nothing follows the statement.
bool only_blank(std::string_view text) {
  for (char c : text) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') return false;
  }
  return true;
}

// Exactly one statement, or an error.
Result<sqlite3_stmt*> prepare_one(sqlite3* db, std::string_view sql, unsigned flags) {
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  // sqlite3_prepare_v3 compiles only the first statement and sets tail to where the rest of the
  // text begins.
  int rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), flags, &stmt, &tail);
  if (rc != SQLITE_OK) return std::unexpected(detail::error_of(db, rc));
  // Text holding only blanks or comments prepares with SQLITE_OK but no statement, and is reported
  // as misuse.
  if (stmt == nullptr) return std::unexpected(Error{SQLITE_MISUSE, SQLITE_MISUSE, "no statement in the SQL text"});
  // rest runs from tail to the end of the given text; its length comes from the pointers because
  // the view need not be NUL-terminated.
  std::string_view rest(tail, static_cast<std::size_t>(sql.data() + sql.size() - tail));
  if (!only_blank(rest)) {
    // Whatever follows may hold comments and ';' but no statement.
    sqlite3_stmt* next = nullptr;
    // Preparing the rest gives a null statement for comments and ';' alone. A real statement, or a
    // parse error, counts as a second statement. Finalizing a null statement does nothing.
    rc = sqlite3_prepare_v3(db, rest.data(), static_cast<int>(rest.size()), 0, &next, nullptr);
    sqlite3_finalize(next);
    if (rc != SQLITE_OK || next != nullptr) {
      // The first statement is finalized on this error path so it is not leaked.
      sqlite3_finalize(stmt);
      return std::unexpected(Error{SQLITE_MISUSE, SQLITE_MISUSE, "more than one statement in the SQL text"});
    }
  }
  return stmt;
}

// One BEGIN text per Begin kind, looked up by transaction().
constexpr auto begin_statements = vesk_base::enum_table<Begin>({
    {Begin::deferred, "BEGIN DEFERRED"},
    {Begin::immediate, "BEGIN IMMEDIATE"},
    {Begin::exclusive, "BEGIN EXCLUSIVE"},
});

Error closed_error() { return Error{SQLITE_MISUSE, SQLITE_MISUSE, "the connection is closed"}; }

}  // namespace

Result<Connection> Connection::open(const std::string& path, int flags) {
  sqlite3* db = nullptr;
  // sqlite3_open_v2 can hand back a handle even when it fails, so the error is read from it before
  // it is closed.
  int rc = sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_EXRESCODE, nullptr);
  if (rc != SQLITE_OK) {
    Error error = detail::error_of(db, rc);
    sqlite3_close_v2(db);
    return std::unexpected(std::move(error));
  }
  sqlite3_extended_result_codes(db, 1);
  return Connection(db);
}

// Each opened connection gets its own statement cache with room for default_cache_capacity (64)
// statements.
Connection::Connection(sqlite3* db)
    : db_(db), cache_(std::make_shared<detail::StatementCache>(default_cache_capacity)) {}

Connection::~Connection() { close(); }

// The moved-from object is left with no handle and no cache, so its destructor closes nothing.
Connection::Connection(Connection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), cache_(std::move(other.cache_)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  // Without this check, a self-move would close its own handle before taking it.
  if (this != &other) {
    close();
    db_ = std::exchange(other.db_, nullptr);
    cache_ = std::move(other.cache_);
  }
  return *this;
}

void Connection::close() noexcept {
  cache_.reset();  // finalizes the kept statements; handed-out ones finalize themselves
  if (db_ != nullptr) sqlite3_close_v2(std::exchange(db_, nullptr));
}

Error Connection::error(int rc) const { return detail::error_of(db_, rc); }

Result<void> Connection::exec(std::string_view batch) {
  if (db_ == nullptr) return std::unexpected(closed_error());
  // sqlite3_exec needs a NUL-terminated string, which a string_view does not promise, so the batch
  // is copied.
  std::string text(batch);
  int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return std::unexpected(error(rc));
  return {};
}

Result<Statement> Connection::prepare(std::string_view sql) {
  if (db_ == nullptr) return std::unexpected(closed_error());
  return Statement(VESK_TRY(prepare_one(db_, sql, 0)));
}

Result<Statement> Connection::prepared(std::string_view sql) {
  // close() drops the cache as well as the handle, so both are checked.
  if (db_ == nullptr || !cache_) return std::unexpected(closed_error());
  // On a cache hit, the kept statement is handed out with the cache as its home and the SQL as its
  // key, so it goes back to the cache when dropped.
  if (sqlite3_stmt* kept = cache_->take(sql)) return Statement(kept, cache_, std::string(sql));
  // Cached statements live long; SQLite allocates them accordingly.
  return Statement(VESK_TRY(prepare_one(db_, sql, SQLITE_PREPARE_PERSISTENT)), cache_, std::string(sql));
}

void Connection::set_cache_capacity(std::size_t capacity) {
  if (cache_) cache_->set_capacity(capacity);
}

// 0 once the connection is closed.
std::size_t Connection::cache_size() const noexcept { return cache_ ? cache_->size() : 0; }

void Connection::clear_cache() noexcept {
  if (cache_) cache_->clear();
}

std::int64_t Connection::last_insert_rowid() const noexcept { return sqlite3_last_insert_rowid(db_); }
std::int64_t Connection::changes() const noexcept { return sqlite3_changes64(db_); }
std::int64_t Connection::total_changes() const noexcept { return sqlite3_total_changes64(db_); }
bool Connection::autocommit() const noexcept { return sqlite3_get_autocommit(db_) != 0; }
bool Connection::readonly() const noexcept { return sqlite3_db_readonly(db_, "main") == 1; }

Result<Transaction> Connection::transaction(Begin kind) {
  const std::string_view sql = begin_statements.text(kind);
  // The assert catches a kind with no text in the table.
  assert(!sql.empty());
  // BEGIN runs through execute, and so through the statement cache. The guard is made only after
  // BEGIN succeeds, so a new guard always owns an open transaction.
  VESK_TRY(execute(sql));
  return Transaction(*this);
}

}  // namespace vesk_sqlite
