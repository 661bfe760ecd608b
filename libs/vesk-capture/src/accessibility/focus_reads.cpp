// Reads about the element that has the system-wide keyboard focus.

#include <string>

#include "vesk_base/try.h"
#include "vesk_capture/accessibility.h"

namespace vesk_capture::ax {

namespace {

// The focused element, none when nothing has focus.
AxResult<platform::ElementRef> focused_element(platform::Accessibility& ax) {
  const auto system_wide = VESK_TRY(imp::system_wide_element(ax));
  const auto focused = VESK_TRY(imp::attr(*system_wide, platform::kFocusedElement));
  if (!focused) return platform::ElementRef{};
  if (const auto* element = std::get_if<platform::ElementRef>(&*focused)) return *element;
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
  const auto focused = VESK_TRY(focused_element(ax));
  if (!focused) return false;
  for (const char* name : {platform::kRole, platform::kSubrole}) {
    if (is_text(VESK_TRY(imp::attr(*focused, name)), platform::kSecureTextFieldRole)) return true;
  }
  return false;
}

AxResult<std::optional<std::string>> focused_role(platform::Accessibility& ax) {
  if (!imp::is_trusted(ax)) return std::unexpected(AxUnavailable::NotPermitted);
  const auto focused = VESK_TRY(focused_element(ax));
  if (!focused) return std::optional<std::string>{};
  std::string out;
  for (const char* name : {platform::kRole, platform::kSubrole, platform::kRoleDescription}) {
    const auto value = VESK_TRY(imp::attr(*focused, name));
    if (!value) continue;
    const auto* text = std::get_if<std::string>(&*value);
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
