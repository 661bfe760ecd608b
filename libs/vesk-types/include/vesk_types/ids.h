#pragma once
// Identifiers of the main database's anchor rows: distinct types over one signed 64-bit integer, so
// a frame id can never be passed where a node id is expected.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>

#include <fmt/format.h>

namespace vesk_types {

template <class Tag>
struct Id {
  std::int64_t value = 0;

  friend constexpr bool operator==(Id, Id) = default;
  friend constexpr auto operator<=>(Id, Id) = default;
};

using FrameId = Id<struct FrameIdTag>;
using NodeId = Id<struct NodeIdTag>;
using SightingId = Id<struct SightingIdTag>;

template <class Tag, class CharT, class Traits>
std::basic_ostream<CharT, Traits>& operator<<(std::basic_ostream<CharT, Traits>& os, Id<Tag> id) {
  return os << id.value;
}

}  // namespace vesk_types

template <class Tag>
struct std::hash<vesk_types::Id<Tag>> {
  std::size_t operator()(vesk_types::Id<Tag> id) const noexcept { return std::hash<std::int64_t>{}(id.value); }
};

// Formats as the bare number, with the integer format specifications.
template <class Tag>
struct fmt::formatter<vesk_types::Id<Tag>> : fmt::formatter<std::int64_t> {
  auto format(vesk_types::Id<Tag> id, fmt::format_context& ctx) const {
    return fmt::formatter<std::int64_t>::format(id.value, ctx);
  }
};
