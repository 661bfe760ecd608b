#pragma once
// Shared by the AT-SPI accessibility files.

#include <optional>
#include <string_view>

#include "vesk_platform/accessibility.h"

namespace vesk_platform::accessibility::atspi {

// The macOS-style role and subrole texts of an AT-SPI role (an AtspiRole value).
std::string_view ax_role(int role) noexcept;
std::optional<std::string_view> ax_subrole(int role) noexcept;
bool is_window_role(int role) noexcept;

// org.a11y.Status.IsEnabled on the session bus, asked with `timeout_ms`; false when it cannot be
// asked. Thread-safe.
bool accessibility_bus_enabled(int timeout_ms);

}  // namespace vesk_platform::accessibility::atspi
