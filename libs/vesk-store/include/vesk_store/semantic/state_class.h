#pragma once
// What kind of fact a semantic state is. Claims know the first seven but not belief or policy_signal.
// Stored as its snake_case text; parsing is exact and case-sensitive.

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string_view>

namespace vesk_store::semantic_state {

class StateClass {
 public:
  enum Value : std::uint8_t {
    event,
    decision,
    belief,
    commitment,
    blocker,
    open_question,
    outcome,
    policy_signal,
  };
  static constexpr std::size_t count = 8;

  constexpr StateClass(Value value) noexcept : value_(value) {}  // NOLINT: implicit on purpose

  constexpr Value value() const noexcept { return value_; }

  // Exact match against "event", "decision", "belief", "commitment", "blocker", "open_question", "outcome", "policy_signal"; anything else gives none.
  static std::optional<StateClass> parse(std::string_view text) noexcept;

  std::string_view text() const noexcept;

  friend constexpr bool operator==(StateClass, StateClass) = default;
  friend constexpr auto operator<=>(StateClass, StateClass) = default;

 private:
  Value value_;
};

std::ostream& operator<<(std::ostream& os, StateClass value);

}  // namespace vesk_store::semantic_state
