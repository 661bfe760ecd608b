// XRandR monitors and their stable UUIDs.

#include "vesk_platform/x11_monitors.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <blake3.h>
#include <fmt/format.h>

#include <array>
#include <map>
#include <memory>

#include "vesk_base/try.h"
#include "x11_internal.h"

namespace vesk_platform::x11 {
namespace {

// Distinct prefixes keep an EDID-derived UUID from ever equalling a name-derived one.
constexpr std::string_view kEdidContext = "vesk display edid\n";
constexpr std::string_view kNameContext = "vesk display name\n";

std::string uuid_of(std::string_view context, std::span<const std::uint8_t> bytes,
                    std::string_view suffix = {}) {
  blake3_hasher hasher;
  blake3_hasher_init(&hasher);
  blake3_hasher_update(&hasher, context.data(), context.size());
  blake3_hasher_update(&hasher, bytes.data(), bytes.size());
  if (!suffix.empty()) {
    const std::uint8_t separator = 0;
    blake3_hasher_update(&hasher, &separator, 1);
    blake3_hasher_update(&hasher, suffix.data(), suffix.size());
  }
  std::array<std::uint8_t, 16> u{};
  blake3_hasher_finalize(&hasher, u.data(), u.size());
  u[6] = static_cast<std::uint8_t>((u[6] & 0x0F) | 0x80);  // version 8
  u[8] = static_cast<std::uint8_t>((u[8] & 0x3F) | 0x80);  // RFC variant
  return fmt::format("{:02X}{:02X}{:02X}{:02X}-{:02X}{:02X}-{:02X}{:02X}-{:02X}{:02X}-"
                     "{:02X}{:02X}{:02X}{:02X}{:02X}{:02X}",
                     u[0], u[1], u[2], u[3], u[4], u[5], u[6], u[7], u[8], u[9], u[10], u[11],
                     u[12], u[13], u[14], u[15]);
}

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string atom_name(Display* display, Atom atom) {
  std::unique_ptr<char, XFreeDeleter> name(XGetAtomName(display, atom));
  return name ? std::string(name.get()) : std::string();
}

// Nothing more is asked of a lost connection (see Connection).
std::expected<void, MonitorsError> still_there(const Connection& connection) {
  if (connection.broken()) return std::unexpected(MonitorsError::no_display);
  return {};
}

// The EDID of the first output of the monitor that has one.
std::expected<std::optional<std::vector<std::uint8_t>>, MonitorsError> edid_of(Connection& connection,
                                                                                Atom edid_atom,
                                                                                const XRRMonitorInfo& monitor) {
  if (edid_atom == None) return std::nullopt;
  for (int i = 0; i < monitor.noutput; ++i) {
    VESK_TRY(still_there(connection));
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    ErrorTrap trap(connection);
    const int status = XRRGetOutputProperty(connection.get(), monitor.outputs[i], edid_atom, 0, 256, False, False,
                                            AnyPropertyType, &type, &format, &count, &after, &data);
    std::unique_ptr<unsigned char, XFreeDeleter> owned(data);
    const bool failed = trap.failed();
    VESK_TRY(still_there(connection));
    if (status != Success || failed || data == nullptr) continue;
    if (format == 8 && count >= 128) return std::vector<std::uint8_t>(data, data + count);
  }
  return std::nullopt;
}

// A server without RandR 1.5 shows one monitor: the whole screen.
std::expected<Monitor, MonitorsError> whole_screen(Connection& connection) {
  Display* display = connection.get();
  const int screen = DefaultScreen(display);
  Monitor whole;
  whole.name = "screen";
  whole.id = static_cast<std::uint32_t>(XInternAtom(display, "screen", False));
  VESK_TRY(still_there(connection));
  whole.area = {0, 0, static_cast<std::uint32_t>(DisplayWidth(display, screen)),
                static_cast<std::uint32_t>(DisplayHeight(display, screen))};
  whole.uuid = uuid_from_name(whole.name);
  return whole;
}

// RandR 1.5, which lists monitors, is there.
std::expected<bool, MonitorsError> has_monitors(Connection& connection) {
  Display* display = connection.get();
  int event_base = 0;
  int error_base = 0;
  const bool randr = XRRQueryExtension(display, &event_base, &error_base);
  VESK_TRY(still_there(connection));
  if (!randr) return false;
  int major = 0;
  int minor = 0;
  const bool answered = XRRQueryVersion(display, &major, &minor);
  VESK_TRY(still_there(connection));
  return answered && (major > 1 || (major == 1 && minor >= 5));
}

}  // namespace

std::string uuid_from_edid(std::span<const std::uint8_t> edid) { return uuid_of(kEdidContext, edid); }

std::string uuid_from_name(std::string_view name) { return uuid_of(kNameContext, bytes_of(name)); }

std::expected<std::vector<Monitor>, MonitorsError> list_monitors(Connection& connection) {
  // RandR's first call on a connection sets the extension up from a reply it never checks, which a
  // lost server leaves unfilled; a round trip first makes a loss show as a loss.
  if (!connection.alive()) return std::unexpected(MonitorsError::no_display);
  if (!VESK_TRY(has_monitors(connection))) return std::vector<Monitor>{VESK_TRY(whole_screen(connection))};

  Display* display = connection.get();
  int count = 0;
  std::unique_ptr<XRRMonitorInfo, decltype(&XRRFreeMonitors)> infos(
      XRRGetMonitors(display, connection.root(), True, &count), &XRRFreeMonitors);
  VESK_TRY(still_there(connection));
  if (!infos) count = 0;
  const Atom edid_atom = count > 0 ? XInternAtom(display, RR_PROPERTY_RANDR_EDID, True) : None;

  std::vector<Monitor> monitors;
  std::vector<std::optional<std::vector<std::uint8_t>>> edids;
  for (int i = 0; i < count; ++i) {
    const XRRMonitorInfo& info = infos.get()[i];
    if (info.width <= 0 || info.height <= 0) continue;
    VESK_TRY(still_there(connection));
    Monitor m;
    m.name = atom_name(display, info.name);
    m.id = static_cast<std::uint32_t>(info.name);
    m.area = {info.x, info.y, static_cast<std::uint32_t>(info.width), static_cast<std::uint32_t>(info.height)};
    m.randr_primary = info.primary != 0;
    edids.push_back(VESK_TRY(edid_of(connection, edid_atom, info)));
    m.has_edid = edids.back().has_value();
    monitors.push_back(std::move(m));
  }
  VESK_TRY(still_there(connection));  // names and atoms read from a lost connection are not names

  std::vector<Monitor> kept;
  std::vector<std::optional<std::vector<std::uint8_t>>> kept_edids;
  for (const std::size_t i : each_area_once(monitors)) {
    kept.push_back(std::move(monitors[i]));
    kept_edids.push_back(std::move(edids[i]));
  }
  std::map<std::vector<std::uint8_t>, int> edid_uses;
  for (const auto& edid : kept_edids)
    if (edid) ++edid_uses[*edid];
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (!kept_edids[i]) {
      kept[i].uuid = uuid_from_name(kept[i].name);
    } else if (edid_uses[*kept_edids[i]] > 1) {
      kept[i].uuid = uuid_of(kEdidContext, *kept_edids[i], kept[i].name);
    } else {
      kept[i].uuid = uuid_from_edid(*kept_edids[i]);
    }
  }
  return kept;
}

}  // namespace vesk_platform::x11
