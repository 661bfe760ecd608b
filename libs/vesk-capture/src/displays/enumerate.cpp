// Displays from the X server's monitors.

#include <algorithm>
#include <cstddef>

#include "vesk_capture/displays.h"
#include "vesk_platform/x11_connection.h"
#include "vesk_platform/x11_monitors.h"

namespace vesk_capture::displays {
namespace {

using vesk_platform::x11::Monitor;

bool at_origin(const Monitor& m) { return m.area.x == 0 && m.area.y == 0; }

// The one primary display: a monitor whose origin is (0, 0), the RandR primary if it is one of
// them, else the first. Monitors that only overlap can share that origin.
std::size_t primary_of(const std::vector<Monitor>& monitors) {
  const auto primary = std::find_if(monitors.begin(), monitors.end(),
                                    [](const Monitor& m) { return at_origin(m) && m.randr_primary; });
  if (primary != monitors.end()) return static_cast<std::size_t>(primary - monitors.begin());
  return static_cast<std::size_t>(std::find_if(monitors.begin(), monitors.end(), at_origin) - monitors.begin());
}

}  // namespace

std::expected<std::vector<Display>, EnumError> enumerate() { return enumerate(std::string()); }

std::expected<std::vector<Display>, EnumError> enumerate(const std::string& x_display) {
  // Without a server there is nothing to capture; the permission check of the capture layer
  // answers so, and the daemon waits for it like for a missing grant.
  auto connection = vesk_platform::x11::Connection::open(x_display);
  if (!connection) return std::unexpected(EnumError::no_permission());
  auto monitors = vesk_platform::x11::list_monitors(*connection);
  if (!monitors) return std::unexpected(EnumError::no_permission());

  const std::size_t primary = primary_of(*monitors);
  std::vector<Display> out;
  out.reserve(monitors->size());
  for (std::size_t i = 0; i < monitors->size(); ++i) {
    const Monitor& m = (*monitors)[i];
    Display d;
    d.uuid = m.uuid;
    d.width = m.area.width;
    d.height = m.area.height;
    d.pixel_width = m.area.width;
    d.pixel_height = m.area.height;
    d.frame = {static_cast<double>(m.area.x), static_cast<double>(m.area.y), static_cast<double>(m.area.width),
               static_cast<double>(m.area.height)};
    d.id = m.id;
    d.primary = i == primary;
    out.push_back(std::move(d));
  }
  return out;
}

}  // namespace vesk_capture::displays
