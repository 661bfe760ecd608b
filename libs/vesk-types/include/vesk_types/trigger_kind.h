#pragma once
// Why a frame was captured. The text form is what the frames table stores in trigger_kind.

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string_view>

#include <fmt/format.h>

namespace vesk_types {

class TriggerKind {
 public:
  // Declaration order is the ordering of the type (it keys ordered maps of per-trigger counts).
  enum Value : std::uint8_t {
    app_switch,
    ax_change,
    input_pause,
    periodic_floor,
    stream_resume,
    manual,
  };
  static constexpr std::size_t count = 6;

  constexpr TriggerKind(Value value) noexcept : value_(value) {}  // NOLINT: implicit on purpose

  constexpr Value value() const noexcept { return value_; }  // for switch statements

  // Exact, case-sensitive match against the stored texts; anything else gives none.
  static std::optional<TriggerKind> parse(std::string_view text) noexcept;

  // The stored text: "app_switch", "ax_change", ...
  std::string_view text() const noexcept;

  friend constexpr bool operator==(TriggerKind, TriggerKind) = default;
  friend constexpr auto operator<=>(TriggerKind, TriggerKind) = default;

 private:
  Value value_;
};

inline std::string_view to_text(TriggerKind kind) noexcept { return kind.text(); }

std::ostream& operator<<(std::ostream& os, TriggerKind kind);

}  // namespace vesk_types

template <>
struct std::hash<vesk_types::TriggerKind> {
  std::size_t operator()(vesk_types::TriggerKind kind) const noexcept {
    return std::hash<int>{}(static_cast<int>(kind.value()));
  }
};

// Writes the text and nothing else: width, fill and other specifications are accepted and ignored.
template <>
struct fmt::formatter<vesk_types::TriggerKind> {
  constexpr auto parse(fmt::format_parse_context& ctx) {
    auto it = ctx.begin();
    while (it != ctx.end() && *it != '}') ++it;
    return it;
  }
  auto format(vesk_types::TriggerKind kind, fmt::format_context& ctx) const {
    auto text = kind.text();
    return std::copy(text.begin(), text.end(), ctx.out());
  }
};
