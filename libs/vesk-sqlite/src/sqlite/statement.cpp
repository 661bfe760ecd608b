// Statements: binds, steps and column reads over sqlite3_stmt.
#include "vesk_sqlite/statement.h"

#include <sqlite3.h>

#include "sqlite/error_of.h"
#include "sqlite/statement_cache.h"

namespace vesk_sqlite {

Statement::Statement(sqlite3_stmt* stmt, std::weak_ptr<detail::StatementCache> home, std::string key)
    : stmt_(stmt), home_(std::move(home)), key_(std::move(key)) {}

Statement::~Statement() { release(); }

Statement::Statement(Statement&& other) noexcept
    : stmt_(std::exchange(other.stmt_, nullptr)),
      stepped_(std::exchange(other.stepped_, false)),
      home_(std::move(other.home_)),
      key_(std::move(other.key_)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    release();
    stmt_ = std::exchange(other.stmt_, nullptr);
    stepped_ = std::exchange(other.stepped_, false);
    home_ = std::move(other.home_);
    key_ = std::move(other.key_);
  }
  return *this;
}

void Statement::release() noexcept {
  if (stmt_ == nullptr) return;
  sqlite3_stmt* stmt = std::exchange(stmt_, nullptr);
  if (auto home = home_.lock()) {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    home->give_back(std::move(key_), stmt);
  } else {
    sqlite3_finalize(stmt);
  }
  home_.reset();
  key_.clear();
  stepped_ = false;
}

Error Statement::error_of(int rc) const { return detail::error_of(sqlite3_db_handle(stmt_), rc); }

Result<void> Statement::check_bind(int rc) const {
  if (rc == SQLITE_OK) return {};
  return std::unexpected(error_of(rc));
}

std::string_view Statement::sql() const noexcept {
  const char* text = stmt_ ? sqlite3_sql(stmt_) : nullptr;
  return text ? std::string_view(text) : std::string_view();
}

bool Statement::readonly() const noexcept { return sqlite3_stmt_readonly(stmt_) != 0; }

int Statement::parameter_count() const noexcept { return sqlite3_bind_parameter_count(stmt_); }

int Statement::parameter_index(std::string_view name) const {
  return sqlite3_bind_parameter_index(stmt_, std::string(name).c_str());
}

void Statement::reset() noexcept {
  if (stmt_) sqlite3_reset(stmt_);
  stepped_ = false;
}

void Statement::clear_bindings() noexcept {
  if (stmt_) sqlite3_clear_bindings(stmt_);
}

void Statement::prepare_for_bind() noexcept {
  if (stepped_) reset();
}

Result<void> Statement::bind_null(int index) {
  prepare_for_bind();
  return check_bind(sqlite3_bind_null(stmt_, index));
}

Result<void> Statement::bind_int64(int index, std::int64_t value) {
  prepare_for_bind();
  return check_bind(sqlite3_bind_int64(stmt_, index, value));
}

Result<void> Statement::bind_double(int index, double value) {
  prepare_for_bind();
  return check_bind(sqlite3_bind_double(stmt_, index, value));
}

Result<void> Statement::bind_text(int index, std::string_view value) {
  prepare_for_bind();
  // A zero-length text must still be TEXT, not NULL: SQLite wants a non-null pointer for that.
  const char* data = value.data() ? value.data() : "";
  return check_bind(sqlite3_bind_text64(stmt_, index, data, value.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

Result<void> Statement::bind_blob(int index, std::span<const std::uint8_t> value) {
  prepare_for_bind();
  if (value.empty()) return check_bind(sqlite3_bind_zeroblob(stmt_, index, 0));
  return check_bind(sqlite3_bind_blob64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT));
}

Result<Step> Statement::step() {
  stepped_ = true;
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return Step::row;
  if (rc == SQLITE_DONE) return Step::done;
  Error error = error_of(rc);
  sqlite3_reset(stmt_);
  stepped_ = false;
  return std::unexpected(std::move(error));
}

Result<void> Statement::run() {
  while (true) {
    if (VESK_TRY(step()) == Step::done) return {};
  }
}

int Statement::column_count() const noexcept { return sqlite3_column_count(stmt_); }

std::string_view Statement::column_name(int col) const noexcept {
  const char* name = sqlite3_column_name(stmt_, col);
  return name ? std::string_view(name) : std::string_view();
}

int Statement::column_type(int col) const noexcept { return sqlite3_column_type(stmt_, col); }

bool Statement::column_is_null(int col) const noexcept { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }

std::int64_t Statement::column_int64(int col) const noexcept { return sqlite3_column_int64(stmt_, col); }

double Statement::column_double(int col) const noexcept { return sqlite3_column_double(stmt_, col); }

std::string_view Statement::column_text_view(int col) const noexcept {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
  if (text == nullptr) return {};
  return std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col)));
}

std::string Statement::column_text(int col) const { return std::string(column_text_view(col)); }

std::vector<std::uint8_t> Statement::column_blob(int col) const {
  const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, col));
  if (data == nullptr) return {};
  return std::vector<std::uint8_t>(data, data + sqlite3_column_bytes(stmt_, col));
}

}  // namespace vesk_sqlite
