// A window's application identifier: its desktop-entry id where it names one, else its class.

#include <array>
#include <utility>

#include "vesk_capture/windows_bundle_id.h"

namespace vesk_capture::windows {
namespace {

// The Linux builds of applications that the built-in privacy rules name by their macOS
// identifiers. KeePassXC's desktop id, org.keepassxc.KeePassXC, already matches its rule.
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

// Desktop ids are given without the file's ".desktop" ending (which some ids, such as
// com.bitwarden.desktop, spell as part of the id itself).
std::optional<std::string> desktop_id(const std::optional<std::string>& value) {
  if (!value || value->empty()) return std::nullopt;
  return *value;
}

}  // namespace

std::string rule_identifier(std::string_view identifier) {
  for (const auto& [linux_id, rule_id] : kRuleIdentifiers)
    if (ascii_iequals(identifier, linux_id)) return std::string(rule_id);
  return std::string(identifier);
}

std::optional<std::string> bundle_identifier(const vesk_platform::x11::WindowRecord& window,
                                             const std::optional<vesk_platform::x11::ProcessInfo>& process) {
  std::optional<std::string> id = desktop_id(window.gtk_application_id);
  if (!id) id = desktop_id(window.kde_desktop_file);
  if (!id && process) id = desktop_id(process->flatpak_app_id);
  if (!id && window.class_name && !window.class_name->empty()) id = *window.class_name;
  if (!id) return std::nullopt;
  return rule_identifier(*id);
}

}  // namespace vesk_capture::windows
