// Walking up the window tree to the window manager's frame.

#include "x11_internal.h"

namespace vesk_platform::x11 {

Window top_level_of(Connection& connection, Window window) {
  Display* d = connection.get();
  Window current = window;
  for (int depth = 0; depth < 64 && !connection.broken(); ++depth) {  // a tree deeper than this is not real
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, current, &root, &parent, &children, &count)) break;
    if (children != nullptr) XFree(children);
    if (parent == 0 || parent == root) break;
    current = parent;
  }
  return current;
}

}  // namespace vesk_platform::x11
