// Screen grabs with XShm (XGetImage where shared memory is unavailable) and damage with XDamage.

#include "vesk_platform/x11_screen_grabber.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "vesk_platform/x11_connection.h"
#include "x11_internal.h"

namespace vesk_platform::x11 {
namespace {

constexpr const char* kLost = "the X server connection was lost";

// Intersects r with the area and makes it relative to the area's origin.
std::optional<PixelRect> clip_to(const PixelRect& area, std::int64_t x, std::int64_t y,
                                 std::int64_t w, std::int64_t h) {
  const std::int64_t left = std::max<std::int64_t>(x, area.x);
  const std::int64_t top = std::max<std::int64_t>(y, area.y);
  const std::int64_t right = std::min<std::int64_t>(x + w, std::int64_t{area.x} + area.width);
  const std::int64_t bottom = std::min<std::int64_t>(y + h, std::int64_t{area.y} + area.height);
  if (right <= left || bottom <= top) return std::nullopt;
  return PixelRect{static_cast<std::int32_t>(left - area.x), static_cast<std::int32_t>(top - area.y),
                   static_cast<std::uint32_t>(right - left), static_cast<std::uint32_t>(bottom - top)};
}

struct ImageDestroy {
  void operator()(XImage* image) const noexcept { XDestroyImage(image); }
};

// Copies `rows` rows of `image` from row `from` into `out` at row `to`, alpha set: the server's
// fourth byte is padding. Whole rows at a time, so that the loop becomes vector code.
void copy_rows(const XImage& image, std::uint32_t from, Grab& out, std::uint32_t to, std::uint32_t rows) {
  for (std::uint32_t r = 0; r < rows; ++r) {
    const auto* src = reinterpret_cast<const std::uint32_t*>(
        image.data + static_cast<std::size_t>(from + r) * static_cast<std::size_t>(image.bytes_per_line));
    std::uint32_t* dst = reinterpret_cast<std::uint32_t*>(out.bgra.data() + (to + r) * out.bytes_per_row);
    for (std::uint32_t x = 0; x < out.width; ++x) dst[x] = src[x] | 0xFF000000u;
  }
}

}  // namespace

struct ScreenGrabber::State {
  std::unique_ptr<Connection> connection;
  PixelRect area;
  XImage* image = nullptr;
  XShmSegmentInfo shm{};
  bool shm_attached = false;
  bool use_shm = false;
  std::uint32_t band_rows = 0;  // rows one transfer moves: the segment's rows, or a band's without one
  Damage damage = 0;
  XserverRegion region = 0;
  bool first = true;
  // Top-level window holding each client window, found once per window.
  std::map<std::uint32_t, Window> top_levels;

  ~State() {
    // The server's resources go with the connection anyway; a lost one is asked nothing.
    if (usable() && region != 0) XFixesDestroyRegion(display(), region);
    if (usable() && damage != 0) XDamageDestroy(display(), damage);
    release_shm();
  }

  bool usable() const { return connection && !connection->broken(); }
  Display* display() const { return connection->get(); }

  // Lets go of the shared segment and its image, whatever part of them was made.
  void release_shm() {
    if (usable() && shm_attached) XShmDetach(display(), &shm);
    if (usable()) XSync(display(), False);
    shm_attached = false;
    if (image != nullptr) {
      image->data = nullptr;  // the pixels belong to the shared segment, not to Xlib
      XDestroyImage(image);
      image = nullptr;
    }
    if (shm.shmaddr != nullptr && shm.shmaddr != reinterpret_cast<char*>(-1)) shmdt(shm.shmaddr);
    shm = XShmSegmentInfo{};
  }

  // A segment of `rows` rows of the area, attached by the server; on failure nothing is left of it.
  bool setup_shm(std::uint32_t rows) {
    if (attach_shm(rows)) return true;
    release_shm();
    return false;
  }

  bool attach_shm(std::uint32_t rows) {
    Display* d = display();
    const int screen = DefaultScreen(d);
    image = XShmCreateImage(d, DefaultVisual(d, screen), static_cast<unsigned>(DefaultDepth(d, screen)),
                            ZPixmap, nullptr, &shm, area.width, rows);
    if (image == nullptr) return false;
    const std::size_t size = static_cast<std::size_t>(image->bytes_per_line) * image->height;
    shm.shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (shm.shmid < 0) return false;
    shm.shmaddr = static_cast<char*>(shmat(shm.shmid, nullptr, 0));
    if (shm.shmaddr == reinterpret_cast<char*>(-1)) {
      shmctl(shm.shmid, IPC_RMID, nullptr);
      return false;
    }
    image->data = shm.shmaddr;
    shm.readOnly = False;
    ErrorTrap trap(*connection);
    XShmAttach(d, &shm);
    const bool failed = trap.failed();
    // Marked for removal at once: the segment goes with the last detach, also after a crash.
    shmctl(shm.shmid, IPC_RMID, nullptr);
    if (failed) return false;
    shm_attached = true;
    return true;
  }

  // Without damage reports every grab counts as all changed. Each extension's first call comes
  // after a round trip (see Connection::alive).
  void setup_damage() {
    Display* d = display();
    int event_base = 0;
    int error_base = 0;
    if (!connection->alive() || !XDamageQueryExtension(d, &event_base, &error_base)) return;
    int major = 0;
    int minor = 0;
    if (connection->broken() || !XDamageQueryVersion(d, &major, &minor)) return;
    if (!connection->alive() || !XFixesQueryExtension(d, &event_base, &error_base)) return;
    if (connection->broken()) return;
    ErrorTrap trap(*connection);
    damage = XDamageCreate(d, DefaultRootWindow(d), XDamageReportNonEmpty);
    if (!connection->broken()) region = XFixesCreateRegion(d, nullptr, 0);
    if (trap.failed()) {
      damage = 0;
      region = 0;
    }
  }

  // Everything damaged since the last call, relative to the area; the damage is emptied. None
  // without damage reports, or when the connection is lost on the way.
  std::optional<std::vector<PixelRect>> take_damage() {
    if (damage == 0) return std::nullopt;
    Display* d = display();
    while (!connection->broken() && XPending(d) > 0) {  // the notifications only say "something changed"
      XEvent event;
      XNextEvent(d, &event);
    }
    if (connection->broken()) return std::nullopt;
    XDamageSubtract(d, damage, None, region);
    if (connection->broken()) return std::nullopt;
    int count = 0;
    XRectangle bounds{};
    std::unique_ptr<XRectangle, XFreeDeleter> rects(XFixesFetchRegionAndBounds(d, region, &count, &bounds));
    if (connection->broken()) return std::nullopt;
    std::vector<PixelRect> out;
    for (int i = 0; rects && i < count; ++i) {
      const XRectangle& r = rects.get()[i];
      if (auto clipped = clip_to(area, r.x, r.y, r.width, r.height)) out.push_back(*clipped);
    }
    return out;
  }
};

ScreenGrabber::ScreenGrabber(std::unique_ptr<State> state) : state_(std::move(state)) {}
ScreenGrabber::~ScreenGrabber() = default;

std::expected<std::unique_ptr<ScreenGrabber>, std::string> ScreenGrabber::open(
    const std::string& display_name, PixelRect area, GrabPath path) {
  auto state = std::make_unique<State>();
  state->connection = Connection::open(display_name);
  if (!state->connection) return std::unexpected("cannot open the X display");
  state->area = area;
  Display* d = state->display();
  const int screen = DefaultScreen(d);
  Visual* visual = DefaultVisual(d, screen);
  const int depth = DefaultDepth(d, screen);
  // Byte order B, G, R, X in memory is what 24- and 32-bit TrueColor gives on this machine.
  if ((depth != 24 && depth != 32) || visual->red_mask != 0xFF0000 || visual->green_mask != 0x00FF00 ||
      visual->blue_mask != 0x0000FF || ImageByteOrder(d) != LSBFirst)
    return std::unexpected("the X screen's pixel format is not 24-bit TrueColor");
  if (area.width == 0 || area.height == 0 || area.x < 0 || area.y < 0 ||
      std::int64_t{area.x} + area.width > DisplayWidth(d, screen) ||
      std::int64_t{area.y} + area.height > DisplayHeight(d, screen))
    return std::unexpected("the area lies outside the X screen");

  // Shared memory's first call comes after a round trip (see Connection::alive). A segment of the
  // largest band allowed, smaller ones while the system refuses it.
  if (!state->connection->alive()) return std::unexpected(kLost);
  const std::size_t row_bytes = std::size_t{4} * area.width;
  const auto rows_in = [&](std::size_t bytes) {
    return static_cast<std::uint32_t>(std::clamp<std::size_t>(bytes / row_bytes, 1, area.height));
  };
  if (path.shared_memory && XShmQueryExtension(d) && !state->connection->broken()) {
    for (std::uint32_t rows = rows_in(path.segment_bytes);; rows /= 2) {
      if (state->setup_shm(rows)) {
        state->use_shm = true;
        state->band_rows = rows;
        break;
      }
      if (rows == 1 || state->connection->broken()) break;
    }
  }
  if (!state->use_shm) state->band_rows = rows_in(path.copy_bytes);
  state->setup_damage();
  if (state->connection->broken()) return std::unexpected(kLost);
  return std::unique_ptr<ScreenGrabber>(new ScreenGrabber(std::move(state)));
}

std::expected<Grab, std::string> ScreenGrabber::grab() {
  State& s = *state_;
  if (s.connection->broken()) return std::unexpected(kLost);
  Display* d = s.display();
  Grab out;
  out.width = s.area.width;
  out.height = s.area.height;
  out.bytes_per_row = std::size_t{4} * out.width;
  out.bgra.resize(out.bytes_per_row * out.height);

  // Band by band (one band when the segment holds the whole area). A segment always moves its full
  // height, so the last band is taken from higher up and only its new rows are kept.
  for (std::uint32_t done = 0; done < out.height;) {
    const std::uint32_t rows = std::min(s.band_rows, out.height - done);
    const std::uint32_t top = s.use_shm ? std::min(done, out.height - s.band_rows) : done;
    const XImage* image = nullptr;
    std::unique_ptr<XImage, ImageDestroy> made;  // a band made for this grab alone, without shared memory
    {
      ErrorTrap trap(*s.connection);
      if (s.use_shm) {
        if (XShmGetImage(d, DefaultRootWindow(d), s.image, s.area.x, s.area.y + static_cast<int>(top), AllPlanes))
          image = s.image;
      } else {
        made.reset(XGetImage(d, DefaultRootWindow(d), s.area.x, s.area.y + static_cast<int>(top), s.area.width, rows,
                             AllPlanes, ZPixmap));
        image = made.get();
      }
      if (trap.failed()) image = nullptr;
    }
    if (s.connection->broken()) return std::unexpected(kLost);
    if (image == nullptr) return std::unexpected("the X server refused the screen grab");
    copy_rows(*image, done - top, out, done, rows);
    done += rows;
  }
  return out;
}

std::vector<PixelRect> ScreenGrabber::window_rects(std::span<const std::uint32_t> windows) {
  State& s = *state_;
  std::vector<PixelRect> out;
  Display* d = s.display();
  for (const std::uint32_t window : windows) {
    if (s.connection->broken()) return {};
    ErrorTrap trap(*s.connection);
    auto found = s.top_levels.find(window);
    if (found == s.top_levels.end()) {
      const Window top = top_level_of(*s.connection, window);
      if (trap.failed()) continue;
      found = s.top_levels.emplace(window, top).first;
    }
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(d, found->second, &attributes) || trap.failed()) {
      s.top_levels.erase(found);  // gone; a later window may reuse the id
      continue;
    }
    if (attributes.map_state != IsViewable) continue;
    const std::int64_t border = attributes.border_width;
    if (auto r = clip_to(s.area, attributes.x, attributes.y, attributes.width + 2 * border,
                         attributes.height + 2 * border))
      out.push_back(*r);
  }
  return out;
}

std::optional<std::vector<PixelRect>> ScreenGrabber::damage() {
  State& s = *state_;
  if (s.connection->broken()) return std::nullopt;
  auto damage = s.take_damage();
  if (s.first) damage.reset();  // nothing is known about what was on screen before
  s.first = false;
  return damage;
}

bool ScreenGrabber::broken() const { return state_->connection->broken(); }

PixelRect ScreenGrabber::area() const { return state_->area; }

}  // namespace vesk_platform::x11
