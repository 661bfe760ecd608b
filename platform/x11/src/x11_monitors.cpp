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

struct XFreeDeleter {
  void operator()(void* p) const noexcept {
    if (p != nullptr) XFree(p);
  }
};

std::string atom_name(Display* display, Atom atom) {
  std::unique_ptr<char, XFreeDeleter> name(XGetAtomName(display, atom));
  return name ? std::string(name.get()) : std::string();
}

// The EDID of the first output of the monitor that has one.
std::optional<std::vector<std::uint8_t>> edid_of(Display* display, const XRRMonitorInfo& monitor) {
  const Atom edid_atom = XInternAtom(display, RR_PROPERTY_RANDR_EDID, True);
  if (edid_atom == None) return std::nullopt;
  for (int i = 0; i < monitor.noutput; ++i) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    ErrorTrap trap(display);
    const int status = XRRGetOutputProperty(display, monitor.outputs[i], edid_atom, 0, 256, False,
                                            False, AnyPropertyType, &type, &format, &count, &after,
                                            &data);
    std::unique_ptr<unsigned char, XFreeDeleter> owned(data);
    if (status != Success || trap.failed() || data == nullptr) continue;
    if (format == 8 && count >= 128) return std::vector<std::uint8_t>(data, data + count);
  }
  return std::nullopt;
}

}  // namespace

std::string uuid_from_edid(std::span<const std::uint8_t> edid) { return uuid_of(kEdidContext, edid); }

std::string uuid_from_name(std::string_view name) { return uuid_of(kNameContext, bytes_of(name)); }

std::expected<std::vector<Monitor>, MonitorsError> list_monitors(Connection& connection) {
  Display* display = connection.get();
  if (connection.broken()) return std::unexpected(MonitorsError::no_display);
  int event_base = 0;
  int error_base = 0;
  int major = 0;
  int minor = 0;
  if (!XRRQueryExtension(display, &event_base, &error_base) ||
      !XRRQueryVersion(display, &major, &minor) || major < 1 || (major == 1 && minor < 5)) {
    const int screen = DefaultScreen(display);
    Monitor whole;
    whole.name = "screen";
    whole.id = static_cast<std::uint32_t>(XInternAtom(display, "screen", False));
    whole.area = {0, 0, static_cast<std::uint32_t>(DisplayWidth(display, screen)),
                  static_cast<std::uint32_t>(DisplayHeight(display, screen))};
    whole.uuid = uuid_from_name(whole.name);
    if (connection.broken()) return std::unexpected(MonitorsError::no_display);
    return std::vector<Monitor>{std::move(whole)};
  }

  int count = 0;
  std::unique_ptr<XRRMonitorInfo, decltype(&XRRFreeMonitors)> infos(
      XRRGetMonitors(display, connection.root(), True, &count), &XRRFreeMonitors);
  if (connection.broken()) return std::unexpected(MonitorsError::no_display);

  std::vector<Monitor> monitors;
  std::vector<std::optional<std::vector<std::uint8_t>>> edids;
  for (int i = 0; infos && i < count; ++i) {
    const XRRMonitorInfo& info = infos.get()[i];
    if (info.width <= 0 || info.height <= 0) continue;
    Monitor m;
    m.name = atom_name(display, info.name);
    m.id = static_cast<std::uint32_t>(info.name);
    m.area = {info.x, info.y, static_cast<std::uint32_t>(info.width),
              static_cast<std::uint32_t>(info.height)};
    m.randr_primary = info.primary != 0;
    edids.push_back(edid_of(display, info));
    m.has_edid = edids.back().has_value();
    monitors.push_back(std::move(m));
  }

  std::map<std::vector<std::uint8_t>, int> edid_uses;
  for (const auto& edid : edids)
    if (edid) ++edid_uses[*edid];
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    if (!edids[i]) {
      monitors[i].uuid = uuid_from_name(monitors[i].name);
    } else if (edid_uses[*edids[i]] > 1) {
      monitors[i].uuid = uuid_of(kEdidContext, *edids[i], monitors[i].name);
    } else {
      monitors[i].uuid = uuid_from_edid(*edids[i]);
    }
  }
  return monitors;
}

}  // namespace vesk_platform::x11
