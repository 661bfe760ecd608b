// The Linux builds of applications that the built-in privacy rules name by their macOS identifiers.
#include "vesk_types/app_identifier.h"

#include <array>
#include <utility>

namespace vesk_types {
namespace {

// KeePassXC's desktop id, org.keepassxc.KeePassXC, already matches its rule.
constexpr std::array<std::pair<std::string_view, std::string_view>, 2> kRuleIdentifiers = {{
    {"1password", "com.1password.1password"},
    {"bitwarden", "com.bitwarden.desktop"},
}};

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::string rule_identifier(std::string_view identifier) {
  for (const auto& [linux_id, rule_id] : kRuleIdentifiers)
    if (ascii_iequals(identifier, linux_id)) return std::string(rule_id);
  return std::string(identifier);
}

}  // namespace vesk_types
