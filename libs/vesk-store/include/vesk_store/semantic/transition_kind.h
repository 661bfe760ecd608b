#pragma once
// What a recorded transition of a stable key did. The kind is recorded, not interpreted.
// Stored as its snake_case text; parsing is exact and case-sensitive.

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string_view>

namespace vesk_store::semantic_state {

class TransitionKind {
 public:
  enum Value : std::uint8_t {
    created,
    reinforced,
    contradicted,
    superseded,
    advanced,
    blocked,
    resolved,
    reopened,
    invalidated,
  };
  static constexpr std::size_t count = 9;

  constexpr TransitionKind(Value value) noexcept : value_(value) {}  // NOLINT: implicit on purpose

  constexpr Value value() const noexcept { return value_; }

  // Exact match against "created", "reinforced", "contradicted", "superseded", "advanced", "blocked", "resolved", "reopened", "invalidated"; anything else gives none.
  static std::optional<TransitionKind> parse(std::string_view text) noexcept;

  std::string_view text() const noexcept;

  friend constexpr bool operator==(TransitionKind, TransitionKind) = default;
  friend constexpr auto operator<=>(TransitionKind, TransitionKind) = default;

 private:
  Value value_;
};

std::ostream& operator<<(std::ostream& os, TransitionKind value);

}  // namespace vesk_store::semantic_state
