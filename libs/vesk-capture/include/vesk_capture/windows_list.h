#pragma once
// A snapshot of the on-screen window list, front to back, with each window's application.

#include <vector>

#include "vesk_capture/windows.h"
#include "vesk_platform/x11_window_list.h"

namespace vesk_capture::windowlist {

struct WindowSnapshot {
  std::vector<windows::WindowInfo> windows;  // the readable on-screen windows, front to back
  std::vector<windows::Unavailable> unavailable;  // each kind missing somewhere, once, in order met
};

// The windows of $DISPLAY, read over one connection kept for the process. Never fails: without a
// window list the snapshot is empty and says that titles and identifiers are unavailable.
WindowSnapshot snapshot();
// The windows that `source` lists.
WindowSnapshot snapshot(vesk_platform::x11::WindowSource& source);

}  // namespace vesk_capture::windowlist
