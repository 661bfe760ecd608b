// Values as the package report prints them: lists in brackets, tuples in parentheses, text quoted,
// optional values as None or Some(...).
#pragma once

#include <fmt/format.h>

#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "vesk_base/debug_text.h"
#include "vesk_types/ids.h"

namespace vesk_daemon::cli::debug_values {

inline std::string of(std::string_view text) { return vesk_base::debug_quoted(text); }
inline std::string of(const std::string& text) { return vesk_base::debug_quoted(text); }
template <std::integral T>
std::string of(T value) {
  return fmt::format("{}", value);
}
template <class Id>
  requires requires(Id id) { id.value; }
std::string of(const Id& id) {
  return of(id.value);
}
template <class T>
std::string of(const std::optional<T>& value) {
  return value ? "Some(" + of(*value) + ")" : "None";
}
template <class... T>
std::string of(const std::tuple<T...>& row) {
  std::string out = "(";
  std::apply([&](const auto&... member) {
    bool first = true;
    ((out += (first ? "" : ", ") + of(member), first = false), ...);
  }, row);
  return out + ")";
}
// A list, each item rendered by `item`.
template <class T, class F>
std::string list(const std::vector<T>& items, F item) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + item(items[i]);
  return out + "]";
}
template <class T>
std::string list(const std::vector<T>& items) {
  return list(items, [](const T& item) { return of(item); });
}

}  // namespace vesk_daemon::cli::debug_values
