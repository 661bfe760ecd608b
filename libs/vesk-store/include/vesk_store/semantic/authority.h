#pragma once
// Who vouches for a semantic state's value. A user assertion outranks the other two.
// Stored as its snake_case text; parsing is exact and case-sensitive.

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string_view>

namespace vesk_store::semantic_state {

class Authority {
 public:
  enum Value : std::uint8_t {
    inferred,
    observed,
    user_asserted,
  };
  static constexpr std::size_t count = 3;

  constexpr Authority(Value value) noexcept : value_(value) {}  // NOLINT: implicit on purpose

  constexpr Value value() const noexcept { return value_; }

  // Exact match against "inferred", "observed", "user_asserted"; anything else gives none.
  static std::optional<Authority> parse(std::string_view text) noexcept;

  std::string_view text() const noexcept;

  friend constexpr bool operator==(Authority, Authority) = default;
  friend constexpr auto operator<=>(Authority, Authority) = default;

 private:
  Value value_;
};

std::ostream& operator<<(std::ostream& os, Authority value);

}  // namespace vesk_store::semantic_state
