/*
 * Maps each RuleKind to its stored text by enum value and back again; an out-of-range kind gives
 * an empty view and unknown text gives nullopt.
 */
#include <array>

#include "vesk_store/blocklist/rule.h"

namespace vesk_store::blocklist {

namespace {
// The entries must follow the enum's values, since the index is the kind.
constexpr std::array<std::string_view, rule_kind_count> kTexts = {
    "bundle_id",
    "app_name_substr",
    "window_title_substr",
    "url_host",
};
}  // namespace

std::string_view rule_kind_text(RuleKind kind) noexcept {
  const auto index = static_cast<std::size_t>(kind);
  return index < kTexts.size() ? kTexts[index] : std::string_view{};
}

std::optional<RuleKind> parse_rule_kind(std::string_view text) noexcept {
  for (std::size_t i = 0; i < kTexts.size(); ++i) {
    if (kTexts[i] == text) return static_cast<RuleKind>(i);
  }
  return std::nullopt;
}

}  // namespace vesk_store::blocklist
