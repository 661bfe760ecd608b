#pragma once
// What the X11 stand-ins share inside this component: an owner for Xlib's allocations and the walk
// up to a window's frame.

#include <X11/Xlib.h>

#include "vesk_platform/x11_connection.h"

namespace vesk_platform::x11 {

// Frees memory that Xlib handed over (XFree).
struct XFreeDeleter {
  void operator()(void* p) const noexcept {
    if (p != nullptr) XFree(p);
  }
};

// Walks up from `window` to the child of the root; the window itself when it has no parent but
// the root, or when a step up cannot be read. Stops at a lost connection.
Window top_level_of(Connection& connection, Window window);

}  // namespace vesk_platform::x11
