#pragma once
// How precisely a work scope is anchored: an objective, task or incident; a session or project; or nothing.
// Stored as its snake_case text; parsing is exact and case-sensitive.

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string_view>

namespace vesk_store::context {

class Specificity {
 public:
  enum Value : std::uint8_t {
    explicit_,  // "explicit" (the word is taken by C++)
    session_project,
    unresolved,
  };
  static constexpr std::size_t count = 3;

  constexpr Specificity(Value value) noexcept : value_(value) {}  // NOLINT: implicit on purpose

  constexpr Value value() const noexcept { return value_; }

  // Exact match against "explicit", "session_project", "unresolved"; anything else gives none.
  static std::optional<Specificity> parse(std::string_view text) noexcept;

  std::string_view text() const noexcept;

  friend constexpr bool operator==(Specificity, Specificity) = default;
  friend constexpr auto operator<=>(Specificity, Specificity) = default;

 private:
  Value value_;
};

std::ostream& operator<<(std::ostream& os, Specificity value);

}  // namespace vesk_store::context
