// Displays from the X server's monitors.

#include "vesk_capture/displays.h"
#include "vesk_platform/x11_connection.h"
#include "vesk_platform/x11_monitors.h"

namespace vesk_capture::displays {

std::expected<std::vector<Display>, EnumError> enumerate() { return enumerate(std::string()); }

std::expected<std::vector<Display>, EnumError> enumerate(const std::string& x_display) {
  // Without a server there is nothing to capture; the permission check of the capture layer
  // answers so, and the daemon waits for it like for a missing grant.
  auto connection = vesk_platform::x11::Connection::open(x_display);
  if (!connection) return std::unexpected(EnumError::no_permission());
  auto monitors = vesk_platform::x11::list_monitors(*connection);
  if (!monitors) return std::unexpected(EnumError::no_permission());

  std::vector<Display> out;
  out.reserve(monitors->size());
  for (const auto& m : *monitors) {
    Display d;
    d.uuid = m.uuid;
    d.width = m.area.width;
    d.height = m.area.height;
    d.pixel_width = m.area.width;
    d.pixel_height = m.area.height;
    d.frame = {static_cast<double>(m.area.x), static_cast<double>(m.area.y), static_cast<double>(m.area.width),
               static_cast<double>(m.area.height)};
    d.id = m.id;
    d.primary = m.area.x == 0 && m.area.y == 0;
    out.push_back(std::move(d));
  }
  return out;
}

}  // namespace vesk_capture::displays
