// The per-connection cache of prepared statements.
#include "sqlite/statement_cache.h"

#include <sqlite3.h>

namespace vesk_sqlite::detail {

StatementCache::~StatementCache() { clear(); }

sqlite3_stmt* StatementCache::take(std::string_view sql) noexcept {
  auto found = index_.find(sql);
  if (found == index_.end()) return nullptr;
  auto entry = found->second;
  sqlite3_stmt* stmt = entry->second;
  index_.erase(found);
  entries_.erase(entry);
  return stmt;
}

void StatementCache::give_back(std::string sql, sqlite3_stmt* stmt) noexcept {
  if (capacity_ == 0 || index_.contains(sql)) {
    sqlite3_finalize(stmt);
    return;
  }
  try {
    entries_.emplace_front(std::move(sql), stmt);
    index_.emplace(entries_.front().first, entries_.begin());
  } catch (...) {
    // Out of memory: the statement is simply not kept.
    if (!entries_.empty() && entries_.front().second == stmt && !index_.contains(entries_.front().first)) {
      entries_.pop_front();
    }
    sqlite3_finalize(stmt);
    return;
  }
  trim();
}

void StatementCache::set_capacity(std::size_t capacity) noexcept {
  capacity_ = capacity;
  trim();
}

void StatementCache::trim() noexcept {
  while (entries_.size() > capacity_) {
    auto& last = entries_.back();
    index_.erase(last.first);
    sqlite3_finalize(last.second);
    entries_.pop_back();
  }
}

void StatementCache::clear() noexcept {
  index_.clear();
  for (auto& [sql, stmt] : entries_) sqlite3_finalize(stmt);
  entries_.clear();
}

}  // namespace vesk_sqlite::detail
