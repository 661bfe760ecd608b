// The accessibility check: window-list rectangles against accessibility rectangles, process by
// process, then the focus probes and the browsers' window vocabulary.
#include <fmt/format.h>
#include <fmt/ostream.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <iostream>
#include <set>
#include <string_view>

#include "vesk_capture/windows_list.h"
#include "vesk_daemon/cli/diagnostics.h"

namespace vesk_daemon::cli::diagnostics {

namespace ax = vesk_capture::ax;
using vesk_capture::windows::WindowInfo;

namespace {

constexpr std::string_view kBrowsers[] = {"Arc", "Safari", "Firefox", "Google Chrome", "Brave Browser", "Microsoft Edge"};
constexpr double kMatchWithin = 2.0;

double distance(const vesk_capture::displays::Rect& w, const ax::Rect& r) {
  return std::abs(w.x - r.x) + std::abs(w.y - r.y) + std::abs(w.width - r.width) + std::abs(w.height - r.height);
}

struct Counters {
  std::size_t matched = 0;
  std::size_t did_not = 0;
  std::size_t no_ax_window = 0;
};

// One process's rows; gives whether it is a browser, for the vocabulary section.
bool compare_process(const AxSources& sources, pid_t pid, const std::vector<const WindowInfo*>& windows,
                     Counters& counters, std::ostream& out) {
  const auto frames = sources.window_frames(pid);
  if (!frames) {
    fmt::print(out, "pid {:>6}  AX unavailable ({})\n", pid, ax::debug_name(frames.error()));
    return false;
  }
  if (frames->empty()) {
    counters.no_ax_window += windows.size();
    return false;
  }
  const std::string name = windows.front()->owner_name.value_or("?");
  fmt::print(out, "\n{} (pid {}) — {} CG window(s), {} AX\n", name, pid, windows.size(), frames->size());
  for (const WindowInfo* window : windows) {
    const auto& w = window->bounds;
    const ax::Rect* best = nullptr;
    double best_distance = 0;
    for (const ax::Rect& r : *frames) {
      const double d = distance(w, r);
      if (best == nullptr || d < best_distance) {
        best = &r;
        best_distance = d;
      }
    }
    assert(best != nullptr && "the process has at least one accessibility rectangle");
    if (best_distance <= kMatchWithin) {
      ++counters.matched;
      fmt::print(out, "  CG {:>6},{:>6} {:>5}x{:<5}  == AX   (delta {:.1f})\n", w.x, w.y, w.width, w.height,
                 best_distance);
    } else {
      ++counters.did_not;
      fmt::print(out, "  CG {:>6},{:>6} {:>5}x{:<5}  != AX {:>6},{:>6} {:>5}x{:<5} (delta {:.1f})\n", w.x, w.y,
                 w.width, w.height, best->x, best->y, best->width, best->height, best_distance);
    }
  }
  return std::ranges::find(kBrowsers, name) != std::end(kBrowsers);
}

}  // namespace

AxSources AxSources::session() {
  return AxSources{
      .is_trusted = [] { return ax::imp::is_trusted(vesk_platform::accessibility::atspi_accessibility()); },
      .windows = [] { return vesk_capture::windowlist::snapshot().windows; },
      .window_frames = [](pid_t pid) { return ax::window_frames(pid); },
      .secure_field_focused = [] { return ax::secure_field_focused(); },
      .focused_role = [] { return ax::focused_role(); },
      .window_vocabulary = [](pid_t pid) { return ax::window_vocabulary(pid); },
  };
}

void ax_check(const AxSources& sources, std::ostream& out) {
  if (!sources.is_trusted()) {
    out << "accessibility is not granted to this binary; nothing to compare\n";
    return;
  }
  const std::vector<WindowInfo> windows = sources.windows();
  std::set<pid_t> pids;
  for (const WindowInfo& w : windows) pids.insert(w.owner_pid);

  Counters counters;
  std::vector<pid_t> browsers;
  for (pid_t pid : pids) {
    std::vector<const WindowInfo*> own;
    for (const WindowInfo& w : windows)
      if (w.owner_pid == pid && w.layer == vesk_capture::windows::kLayerNormal) own.push_back(&w);
    if (own.empty()) continue;
    if (compare_process(sources, pid, own, counters, out)) browsers.push_back(pid);
  }

  const auto secure = sources.secure_field_focused();
  if (!secure) {
    fmt::print(out, "\nsecure-field probe failed ({}) — ruled: treated as not secure\n", ax::debug_name(secure.error()));
  } else if (*secure) {
    out << "\nsecure field FOCUSED — a frame now would be skipped\n";
  } else {
    out << "\nsecure field not focused\n";
  }

  const auto focused = sources.focused_role();
  if (!focused) {
    fmt::print(out, "focused element: unreadable ({})\n", ax::debug_name(focused.error()));
  } else if (!*focused) {
    out << "focused element: nothing has focus\n";
  } else {
    fmt::print(out, "focused element: {}\n", **focused);
  }

  out << "\n── window vocabulary ──\n";
  for (pid_t pid : browsers) {
    const auto vocabulary = sources.window_vocabulary(pid);
    if (!vocabulary) continue;
    for (const ax::WindowVocabulary& v : *vocabulary) {
      fmt::print(out, "  pid {} {:>6},{:>6} {:>5}x{:<5}\n", pid, v.frame.x, v.frame.y, v.frame.width, v.frame.height);
      fmt::print(out, "      {}\n", fmt::join(v.lines, "  "));
      fmt::print(out, "      attrs: {}\n", fmt::join(v.attribute_names, " "));
    }
  }

  fmt::print(out, "\n{} matched within 2pt, {} did not, {} had no AX window\n", counters.matched, counters.did_not,
             counters.no_ax_window);
  if (counters.matched + counters.did_not == 0) return;
  if (counters.did_not == 0) {
    out << "=> same space: top-left origin, global. Rectangle matching is sound.\n";
  } else {
    out << "=> they DISAGREE — check for a y mirrored about a display height.\n";
  }
}

void handle_ax_check_command() {
  ax_check(AxSources::session(), std::cout);
  std::cout.flush();
}

}  // namespace vesk_daemon::cli::diagnostics
