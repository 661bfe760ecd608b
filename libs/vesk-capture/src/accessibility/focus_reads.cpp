// Reads about the element that has the system-wide keyboard focus.

#include <string>

#include "vesk_capture/accessibility.h"

namespace vesk_capture::ax {

namespace {

// The focused element, none when nothing has focus.
AxResult<platform::ElementRef> focused_element(platform::Accessibility& ax) {
  auto system_wide = imp::system_wide_element(ax);
  if (!system_wide) return std::unexpected(system_wide.error());
  auto focused = imp::attr(**system_wide, platform::kFocusedElement);
  if (!focused) return std::unexpected(focused.error());
  if (!*focused) return platform::ElementRef{};
  if (const auto* element = std::get_if<platform::ElementRef>(&**focused)) return *element;
  return platform::ElementRef{};
}

bool is_text(const std::optional<platform::Value>& value, std::string_view expected) {
  if (!value) return false;
  const auto* text = std::get_if<std::string>(&*value);
  return text != nullptr && *text == expected;
}

}  // namespace

AxResult<bool> secure_field_focused(platform::Accessibility& ax) {
  if (!imp::is_trusted(ax)) return std::unexpected(AxUnavailable::NotPermitted);
  auto focused = focused_element(ax);
  if (!focused) return std::unexpected(focused.error());
  if (!*focused) return false;
  for (const char* name : {platform::kRole, platform::kSubrole}) {
    auto value = imp::attr(**focused, name);
    if (!value) return std::unexpected(value.error());
    if (is_text(*value, platform::kSecureTextFieldRole)) return true;
  }
  return false;
}

AxResult<std::optional<std::string>> focused_role(platform::Accessibility& ax) {
  if (!imp::is_trusted(ax)) return std::unexpected(AxUnavailable::NotPermitted);
  auto focused = focused_element(ax);
  if (!focused) return std::unexpected(focused.error());
  if (!*focused) return std::optional<std::string>{};
  std::string out;
  for (const char* name : {platform::kRole, platform::kSubrole, platform::kRoleDescription}) {
    auto value = imp::attr(**focused, name);
    if (!value) return std::unexpected(value.error());
    if (!*value) continue;
    const auto* text = std::get_if<std::string>(&**value);
    if (text == nullptr) continue;
    if (!out.empty()) out += "  ";
    out += name;
    out += '=';
    out += *text;
  }
  return std::optional<std::string>(std::move(out));
}

AxResult<bool> secure_field_focused() { return secure_field_focused(platform::atspi_accessibility()); }
AxResult<std::optional<std::string>> focused_role() { return focused_role(platform::atspi_accessibility()); }

}  // namespace vesk_capture::ax
