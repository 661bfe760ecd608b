#pragma once
// Small pieces shared by the knowledge family's statements.

#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "vesk_sqlite/error.h"
#include "vesk_types/ids.h"

namespace vesk_store::knowledge::detail {

// A LIMIT value: unsigned counts beyond what SQLite takes are as good as no limit.
inline std::int64_t sql_limit(std::uint64_t n) noexcept {
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  return static_cast<std::int64_t>(n > kMax ? kMax : n);
}

// The searches ask SQLite for four times the caller's limit before their own ranking and cut.
inline std::uint64_t over_fetch(std::uint64_t limit) noexcept {
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  return limit > kMax / 4 ? kMax : limit * 4;
}

// Ids as comma-separated decimal literals for an IN list. They are our own integers, never text
// from outside, so writing them into the statement is safe.
inline std::string id_list(std::span<const std::int64_t> ids) {
  std::string out;
  out.reserve(ids.size() * 8);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i != 0) out.push_back(',');
    fmt::format_to(std::back_inserter(out), "{}", ids[i]);
  }
  return out;
}
template <class Tag>
std::string id_list(std::span<const vesk_types::Id<Tag>> ids) {
  std::vector<std::int64_t> values;
  values.reserve(ids.size());
  for (const auto& id : ids) values.push_back(id.value);
  return id_list(std::span<const std::int64_t>(values));
}

// Ids as a JSON array ("[1,2,3]") for `IN (SELECT value FROM json_each(?))`: the list is a
// bound value, so however long it grows the statement text stays the same and stays cached.
template <class Tag>
std::string id_json(std::span<const vesk_types::Id<Tag>> ids) {
  std::string out = "[" + id_list(ids) + "]";
  return out;
}

// The error of a row whose columns are not of the stored types.
inline vesk_sqlite::Error unreadable_row(std::string_view what) {
  constexpr int kMismatch = 20;  // SQLITE_MISMATCH
  return vesk_sqlite::Error{kMismatch, kMismatch, fmt::format("unreadable row in {}", what)};
}

// The error of a row that must exist and does not.
inline vesk_sqlite::Error missing_row(std::string_view what) {
  constexpr int kNotFound = 12;  // SQLITE_NOTFOUND
  return vesk_sqlite::Error{kNotFound, kNotFound, fmt::format("query returned no rows: {}", what)};
}

}  // namespace vesk_store::knowledge::detail
