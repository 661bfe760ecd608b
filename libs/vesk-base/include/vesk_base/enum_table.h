#pragma once
// One table between an enumeration and its texts (stored, logged or sent on the wire):
//
//   inline constexpr auto kinds = vesk_base::enum_table<Kind>({{Kind::a, "a"}, {Kind::b, "b"}});
//   kinds.text(Kind::a) == "a";  kinds.parse("b") == Kind::b;
//
// text gives "" for a value the table lacks (so a CHECK or a reader refuses it); parse matches
// exactly, case-sensitively. Lookups are linear: the tables are a few dozen rows at most.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

namespace vesk_base {

template <typename E, std::size_t N>
struct EnumTable {
  std::array<std::pair<E, std::string_view>, N> rows;

  constexpr std::string_view text(E value) const noexcept {
    for (const auto& [e, t] : rows)
      if (e == value) return t;
    return {};
  }

  constexpr std::optional<E> parse(std::string_view text) const noexcept {
    for (const auto& [e, t] : rows)
      if (t == text) return e;
    return std::nullopt;
  }

  constexpr std::size_t size() const noexcept { return N; }
  constexpr auto begin() const noexcept { return rows.begin(); }
  constexpr auto end() const noexcept { return rows.end(); }
};

template <typename E, std::size_t N>
constexpr EnumTable<E, N> enum_table(const std::pair<E, std::string_view> (&rows)[N]) {
  EnumTable<E, N> table{};
  for (std::size_t i = 0; i < N; ++i) table.rows[i] = rows[i];
  return table;
}

}  // namespace vesk_base
