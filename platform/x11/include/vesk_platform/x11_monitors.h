#pragma once
// The X server's monitors (XRandR 1.5) with an identity that survives restarts and re-plugging.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_platform/x11_connection.h"
#include "vesk_platform/x11_rect.h"

namespace vesk_platform::x11 {

struct Monitor {
  std::string name;          // the monitor's name, e.g. the connector "HDMI-1"
  std::uint32_t id = 0;      // the atom of the name: unique among the monitors of one server
  PixelRect area;            // in the screen's coordinates
  bool randr_primary = false;
  bool has_edid = false;     // the uuid comes from the EDID of one of its outputs
  std::string uuid;          // canonical upper-case 8-4-4-4-12
};

enum class MonitorsError {
  no_display,  // no X server could be reached
};

// Name-based UUIDs (version 8, RFC 9562) over BLAKE3 of the bytes given. The EDID carries the
// maker, model and serial, so one monitor keeps its UUID across ports, restarts and servers.
std::string uuid_from_edid(std::span<const std::uint8_t> edid);
std::string uuid_from_name(std::string_view name);

// Which monitors to keep so that each area of the screen is shown once: a monitor whose rectangle
// lies within another's is left out, so XRandR's whole-screen monitor beside the parts a user
// defined keeps the screen whole, and of mirrored outputs one stays. Of monitors with the same
// rectangle the RandR primary stays, else one with an EDID, else the first. Monitors that only
// overlap are both kept. The positions of the kept ones, ascending.
std::vector<std::size_t> each_area_once(std::span<const Monitor> monitors);

// The active monitors in the server's order, each area of the screen once (`each_area_once`); a
// server without XRandR 1.5 has one, the whole screen, named "screen". Monitors with the same EDID
// (twins without serial numbers) take their names into their UUIDs so that no two share one.
// A lost server is `no_display`, and nothing more is asked of the connection.
std::expected<std::vector<Monitor>, MonitorsError> list_monitors(Connection& connection);

}  // namespace vesk_platform::x11
