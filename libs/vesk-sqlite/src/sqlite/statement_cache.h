#pragma once
// Prepared statements kept per connection, keyed by SQL text, least recently returned evicted first.

#include <cstddef>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

struct sqlite3_stmt;

namespace vesk_sqlite::detail {

class StatementCache {
 public:
  explicit StatementCache(std::size_t capacity) : capacity_(capacity) {}
  ~StatementCache();
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;

  // Removes and gives the cached statement for this SQL, or nullptr.
  sqlite3_stmt* take(std::string_view sql) noexcept;
  // Keeps a statement (already reset) for the next take; finalizes it when a statement for the
  // same SQL is already kept or the capacity is zero.
  void give_back(std::string sql, sqlite3_stmt* stmt) noexcept;

  void set_capacity(std::size_t capacity) noexcept;
  std::size_t size() const noexcept { return entries_.size(); }
  void clear() noexcept;

 private:
  using Entries = std::list<std::pair<std::string, sqlite3_stmt*>>;  // front: most recent
  void trim() noexcept;

  std::size_t capacity_;
  Entries entries_;
  std::unordered_map<std::string_view, Entries::iterator> index_;  // keys view entries_' strings
};

}  // namespace vesk_sqlite::detail
