#pragma once
// Two diagnostic printers: the accessibility check, which compares the window list's rectangles
// with the accessibility tree's, and the report of what the daemon needs from the session.

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <sys/types.h>

#include "vesk_capture/accessibility.h"
#include "vesk_capture/windows.h"

namespace vesk_daemon::cli::diagnostics {

// What the accessibility check reads; the real one asks the session, tests give their own.
struct AxSources {
  std::function<bool()> is_trusted;
  std::function<std::vector<vesk_capture::windows::WindowInfo>()> windows;
  std::function<vesk_capture::ax::AxResult<std::vector<vesk_capture::ax::Rect>>(pid_t)> window_frames;
  std::function<vesk_capture::ax::AxResult<bool>()> secure_field_focused;
  std::function<vesk_capture::ax::AxResult<std::optional<std::string>>()> focused_role;
  std::function<vesk_capture::ax::AxResult<std::vector<vesk_capture::ax::WindowVocabulary>>(pid_t)> window_vocabulary;

  // The session's window list and accessibility bus.
  static AxSources session();
};

// Prints the comparison, the focus probes and the browsers' window vocabulary. Never fails.
void ax_check(const AxSources& sources, std::ostream& out);

// "ax-check": the check on the session, to standard output.
void handle_ax_check_command();

// Prints what to switch on once for the daemon at `program`: an X11 session and the accessibility
// bus. Checks nothing: only the daemon's own log shows the state that counts.
void report_permissions(const std::filesystem::path& program, std::ostream& out);

}  // namespace vesk_daemon::cli::diagnostics
