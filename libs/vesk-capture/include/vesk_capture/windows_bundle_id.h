#pragma once
// The application identifier of an X11 window, in the form the privacy rules name applications.

#include <optional>
#include <string>
#include <string_view>

#include "vesk_platform/x11_window_list.h"
#include "vesk_types/app_identifier.h"

namespace vesk_capture::windows {

// The desktop-entry id the window or its process names (_GTK_APPLICATION_ID, then
// _KDE_NET_WM_DESKTOP_FILE, then the Flatpak application id), else the WM_CLASS class; mapped
// through rule_identifier. None when the window names nothing.
std::optional<std::string> bundle_identifier(const vesk_platform::x11::WindowRecord& window,
                                             const std::optional<vesk_platform::x11::ProcessInfo>& process);

// The identifier the built-in privacy rules use for the Linux build of an application they name.
using vesk_types::rule_identifier;

}  // namespace vesk_capture::windows
