// The stored texts of the node enumerations.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "vesk_store/knowledge/node.h"

namespace vesk_store::knowledge {

namespace {
// Position i holds the text of the enumerator whose value is i. Both to_text and the parse
// functions rely on this.
constexpr std::array<std::string_view, 4> kOwnership = {"personal", "work", "shared", "unknown"};
constexpr std::array<std::string_view, 3> kAliasKind = {"observed", "user", "embedding"};
}  // namespace

// The array is indexed without a check, so the value must be below 4.
std::string_view to_text(Ownership ownership) noexcept { return kOwnership[static_cast<std::size_t>(ownership)]; }

std::string_view to_text(AliasKind kind) noexcept { return kAliasKind[static_cast<std::size_t>(kind)]; }

// The match is exact and case-sensitive, so "Work" gives nullopt. A to_text output always parses
// back.
std::optional<Ownership> parse_ownership(std::string_view text) noexcept {
  for (std::size_t i = 0; i < kOwnership.size(); ++i) {
    if (kOwnership[i] == text) return static_cast<Ownership>(i);
  }
  return std::nullopt;
}

std::optional<AliasKind> parse_alias_kind(std::string_view text) noexcept {
  for (std::size_t i = 0; i < kAliasKind.size(); ++i) {
    if (kAliasKind[i] == text) return static_cast<AliasKind>(i);
  }
  return std::nullopt;
}

}  // namespace vesk_store::knowledge
