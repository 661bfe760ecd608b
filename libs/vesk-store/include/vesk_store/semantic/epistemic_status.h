#pragma once
// How well the evidence bears out a claim or a semantic state.
// Stored as its snake_case text; parsing is exact and case-sensitive.

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string_view>

namespace vesk_store::semantic_state {

class EpistemicStatus {
 public:
  enum Value : std::uint8_t {
    supported,
    weakly_supported,
    contradicted,
    ambiguous,
    stale,
    withdrawn,
    policy_unknown,
  };
  static constexpr std::size_t count = 7;

  constexpr EpistemicStatus(Value value) noexcept : value_(value) {}  // NOLINT: implicit on purpose

  constexpr Value value() const noexcept { return value_; }

  // Exact match against "supported", "weakly_supported", "contradicted", "ambiguous", "stale", "withdrawn", "policy_unknown"; anything else gives none.
  static std::optional<EpistemicStatus> parse(std::string_view text) noexcept;

  std::string_view text() const noexcept;

  friend constexpr bool operator==(EpistemicStatus, EpistemicStatus) = default;
  friend constexpr auto operator<=>(EpistemicStatus, EpistemicStatus) = default;

 private:
  Value value_;
};

std::ostream& operator<<(std::ostream& os, EpistemicStatus value);

}  // namespace vesk_store::semantic_state
