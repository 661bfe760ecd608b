#pragma once
// A connection of a test's own to its X server, for what the window manager did with a window
// (not what the application has heard of it yet).

#include <xcb/xcb.h>

#include <QRect>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vesk_app_test {

class XConnection {
 public:
  explicit XConnection(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) {}
  ~XConnection() { xcb_disconnect(c_); }
  XConnection(const XConnection&) = delete;
  XConnection& operator=(const XConnection&) = delete;

  bool ok() const { return xcb_connection_has_error(c_) == 0; }
  xcb_connection_t* raw() const { return c_; }
  xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root; }

  // The atom of `name`; none when the server cannot answer.
  xcb_atom_t atom(const char* name) const {
    const Reply<xcb_intern_atom_reply_t> r(
        xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  }

  // The 32-bit values of property `name` of `window` (at most `count`); none when it is not set.
  std::vector<std::uint32_t> property(xcb_window_t window, const char* name, xcb_atom_t type, std::uint32_t count) const {
    const xcb_atom_t a = atom(name);
    if (a == XCB_ATOM_NONE) return {};
    const Reply<xcb_get_property_reply_t> r(
        xcb_get_property_reply(c_, xcb_get_property(c_, 0, window, a, type, 0, count), nullptr));
    if (!r || r->format != 32) return {};
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(r.get()));
    return {values, values + xcb_get_property_value_length(r.get()) / 4};
  }

  // Whether a window manager has taken the screen (it names its check window on the root).
  bool window_manager_running() const {
    return ok() && !property(root(), "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW, 1).empty();
  }

  // Where `window` stands on the screen with the frame the window manager gave it; none until it
  // has framed it.
  std::optional<QRect> frame_of(xcb_window_t window) const {
    const auto extents = property(window, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL, 4);  // left, right, top, bottom
    if (extents.size() != 4) return std::nullopt;
    const Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c_, xcb_get_geometry(c_, window), nullptr));
    const Reply<xcb_translate_coordinates_reply_t> at(
        xcb_translate_coordinates_reply(c_, xcb_translate_coordinates(c_, window, root(), 0, 0), nullptr));
    if (!g || !at) return std::nullopt;
    return QRect(at->dst_x, at->dst_y, g->width, g->height)
        .adjusted(-static_cast<int>(extents[0]), -static_cast<int>(extents[2]), static_cast<int>(extents[1]),
                  static_cast<int>(extents[3]));
  }

 private:
  struct Free {
    void operator()(void* p) const noexcept { std::free(p); }
  };
  template <typename T>
  using Reply = std::unique_ptr<T, Free>;

  xcb_connection_t* c_;
};

}  // namespace vesk_app_test
