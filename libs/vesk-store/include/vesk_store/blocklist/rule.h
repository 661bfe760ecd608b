#pragma once
// The kinds of privacy rule and one rule as loaded from blocklist_rules.

#include <cstddef>
#include <cstdint>
#include <string>

#include "vesk_base/enum_table.h"

namespace vesk_store::blocklist {

// What a rule tests. The index is also how a caller names an input it could not read
// (Subject::unavailable).
enum class RuleKind : std::uint8_t {
  bundle_id = 0,            // the application's bundle identifier, ASCII case ignored
  app_name_substr = 1,      // a fragment of the lowercased application name
  window_title_substr = 2,  // a phrase in the lowercased window title
  url_host = 3,             // the URL's host, or a subdomain of it
};

inline constexpr std::size_t rule_kind_count = 4;

// The stored texts of the kinds; matched exactly and case-sensitively.
inline constexpr auto rule_kinds = vesk_base::enum_table<RuleKind>({
    {RuleKind::bundle_id, "bundle_id"},
    {RuleKind::app_name_substr, "app_name_substr"},
    {RuleKind::window_title_substr, "window_title_substr"},
    {RuleKind::url_host, "url_host"},
});
static_assert(rule_kinds.size() == rule_kind_count);

// One enabled rule as loaded.
struct Rule {
  std::string pattern{};  // lowercased at load (full Unicode lowercasing)
  bool allow = false;     // an allow rule; any action other than "allow" blocks
  bool builtin = false;
  RuleKind kind = RuleKind::bundle_id;

  friend bool operator==(const Rule&, const Rule&) = default;
};

// One of the user's own enabled block rules, as the settings window lists it.
struct UserAppBlock {
  std::int64_t id = 0;
  std::string pattern{};

  friend bool operator==(const UserAppBlock&, const UserAppBlock&) = default;
};

}  // namespace vesk_store::blocklist
