// A window's application identifier: its desktop-entry id where it names one, else its class.

#include "vesk_capture/windows_bundle_id.h"
#include "vesk_types/app_identifier.h"

namespace vesk_capture::windows {
namespace {

// Desktop ids are given without the file's ".desktop" ending (which some ids, such as
// com.bitwarden.desktop, spell as part of the id itself).
std::optional<std::string> desktop_id(const std::optional<std::string>& value) {
  if (!value || value->empty()) return std::nullopt;
  return *value;
}

}  // namespace

std::optional<std::string> bundle_identifier(const vesk_platform::x11::WindowRecord& window,
                                             const std::optional<vesk_platform::x11::ProcessInfo>& process) {
  std::optional<std::string> id = desktop_id(window.gtk_application_id);
  if (!id) id = desktop_id(window.kde_desktop_file);
  if (!id && process) id = desktop_id(process->flatpak_app_id);
  if (!id && window.class_name && !window.class_name->empty()) id = *window.class_name;
  if (!id) return std::nullopt;
  return vesk_types::rule_identifier(*id);
}

}  // namespace vesk_capture::windows
