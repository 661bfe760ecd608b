#pragma once
// How a sighting was read. The texts are the values the sightings table accepts in source_kind.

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

class SourceKind {
 public:
  enum Value : std::uint8_t {
    ax,
    ocr,
    url,
    user,
    agent_session,
  };
  static constexpr std::size_t count = 5;

  constexpr SourceKind(Value value) noexcept : value_(value) {}  // NOLINT: implicit on purpose

  constexpr Value value() const noexcept { return value_; }  // for switch statements

  // Exact, case-sensitive match against "ax", "ocr", "url", "user", "agent_session".
  static std::optional<SourceKind> parse(std::string_view text) noexcept;

  std::string_view text() const noexcept;

  friend constexpr bool operator==(SourceKind, SourceKind) = default;
  friend constexpr auto operator<=>(SourceKind, SourceKind) = default;

 private:
  Value value_;
};

inline std::string_view to_text(SourceKind kind) noexcept { return kind.text(); }

std::ostream& operator<<(std::ostream& os, SourceKind kind);

}  // namespace vesk_types

template <>
struct std::hash<vesk_types::SourceKind> {
  std::size_t operator()(vesk_types::SourceKind kind) const noexcept {
    return std::hash<int>{}(static_cast<int>(kind.value()));
  }
};

template <>
struct fmt::formatter<vesk_types::SourceKind> {
  constexpr auto parse(fmt::format_parse_context& ctx) {
    auto it = ctx.begin();
    while (it != ctx.end() && *it != '}') ++it;
    return it;
  }
  auto format(vesk_types::SourceKind kind, fmt::format_context& ctx) const {
    auto text = kind.text();
    return std::copy(text.begin(), text.end(), ctx.out());
  }
};
