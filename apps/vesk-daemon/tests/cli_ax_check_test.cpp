// The accessibility check on given window lists and accessibility answers: the rows, the counters,
// the verdict, the focus probes and the browsers' vocabulary.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "vesk_daemon/cli/diagnostics.h"

namespace {

using namespace vesk_daemon::cli::diagnostics;
namespace ax = vesk_capture::ax;
using vesk_capture::windows::WindowInfo;

// owner_name stays unset for a null name, which is the pid 11 case below.
WindowInfo window(std::int32_t pid, const char* name, double x, double y, double w, double h, std::int32_t layer = 0) {
  WindowInfo info;
  info.owner_pid = pid;
  info.layer = layer;
  if (name != nullptr) info.owner_name = name;
  info.bounds = {x, y, w, h};
  return info;
}

// Trusted, nothing focused, no secure field; each test sets the windows and the frames.
AxSources sources(std::vector<WindowInfo> windows,
                  std::map<pid_t, ax::AxResult<std::vector<ax::Rect>>> frames) {
  // frames.at throws for a pid missing from the map, so a test's map must hold every pid the check
  // asks about. Pid 7, at layer 25, and the untrusted case's pid 1 are left out and never asked.
  return AxSources{
      .is_trusted = [] { return true; },
      .windows = [windows] { return windows; },
      .window_frames = [frames](pid_t pid) { return frames.at(pid); },
      .secure_field_focused = [] { return ax::AxResult<bool>(false); },
      .focused_role = [] { return ax::AxResult<std::optional<std::string>>(std::nullopt); },
      .window_vocabulary = [](pid_t) { return ax::AxResult<std::vector<ax::WindowVocabulary>>(std::vector<ax::WindowVocabulary>{}); },
  };
}

std::string check(const AxSources& s) {
  std::ostringstream out;
  ax_check(s, out);
  return out.str();
}

// The lines printed after the rows when the secure-field probe answers false and nothing has
// focus. The vocabulary header stands alone because no window here belongs to a browser.
constexpr char kTail[] = "\nsecure field not focused\nfocused element: nothing has focus\n\n── window vocabulary ──\n";

TEST(AxCheck, WithoutTrustItSaysSoAndStops) {
  // The window list is never consulted once trust is refused.
  auto s = sources({window(1, "x", 0, 0, 1, 1)}, {});
  s.is_trusted = [] { return false; };
  EXPECT_EQ(check(s), "accessibility is not granted to this binary; nothing to compare\n");
}

TEST(AxCheck, RowsCountersAndVerdict) {
  // Delta is the sum of the absolute differences of x, y, w and h. For the first Terminal pair
  // that is 1.5+0+0+0.5 = 2.0, which counts as within 2pt. The second is 4+0+0.5+0 = 4.5, which
  // does not. Pid 9, with an empty AX list, counts as having no AX window. Pid 11, whose answer is
  // unavailable, gets only its own line and no counter.
  const auto out = check(sources(
      {
          window(20, "Terminal", 100, 50, 800, 600),
          window(20, "Terminal", 10, 10, 300.5, 200),
          window(7, "Panel", 0, 0, 1440, 30, 25),  // not layer 0: nothing at all for pid 7
          window(9, "Empty", 0, 0, 10, 10),
          window(11, nullptr, 0, 0, 10, 10),
      },
      {{20, std::vector<ax::Rect>{{101.5, 50, 800, 600.5}, {14, 10, 300, 200}}},
       {9, std::vector<ax::Rect>{}},
       {11, ax::AxResult<std::vector<ax::Rect>>(std::unexpected(ax::AxUnavailable::Gone))}}));
  // The unavailable line is printed before the per-application groups, and one mismatch is enough
  // for the DISAGREE verdict.
  EXPECT_EQ(out,
            std::string("pid     11  AX unavailable (Gone)\n") +
                "\nTerminal (pid 20) — 2 CG window(s), 2 AX\n"
                "  CG    100,    50   800x600    == AX   (delta 2.0)\n"
                "  CG     10,    10 300.5x200    != AX     14,    10   300x200   (delta 4.5)\n" +
                kTail + "\n1 matched within 2pt, 1 did not, 1 had no AX window\n" +
                "=> they DISAGREE — check for a y mirrored about a display height.\n");
}

TEST(AxCheck, AllMatchedIsTheSameSpaceAndNoComparisonHasNoVerdict) {
  const auto same = check(sources({window(3, "Files", 0, 0, 10, 10)}, {{3, std::vector<ax::Rect>{{0, 0, 10, 10}}}}));
  EXPECT_TRUE(same.ends_with("1 matched within 2pt, 0 did not, 0 had no AX window\n"
                             "=> same space: top-left origin, global. Rectangle matching is sound.\n"))
      << same;
  // With nothing compared, neither verdict is printed, and an application with no AX frame gets no
  // row.
  const auto none = check(sources({window(3, "Files", 0, 0, 10, 10)}, {{3, std::vector<ax::Rect>{}}}));
  EXPECT_EQ(none, std::string(kTail) + "\n0 matched within 2pt, 0 did not, 1 had no AX window\n");
}

TEST(AxCheck, FocusProbesAndBrowserVocabulary) {
  auto s = sources({window(5, "Firefox", 0, 0, 10, 10), window(6, "Editor", 0, 0, 10, 10)},
                   {{5, std::vector<ax::Rect>{{0, 0, 10, 10}}}, {6, std::vector<ax::Rect>{{0, 0, 10, 10}}}});
  // A failed secure-field probe is reported with its reason and ruled as not secure. It does not
  // stop the check.
  s.secure_field_focused = [] { return ax::AxResult<bool>(std::unexpected(ax::AxUnavailable::Raised)); };
  s.focused_role = [] { return ax::AxResult<std::optional<std::string>>("AXRole=entry"); };
  std::vector<pid_t> asked;
  // Records every pid asked, so the test can show the editor window never reaches the vocabulary
  // query.
  s.window_vocabulary = [&asked](pid_t pid) {
    asked.push_back(pid);
    return ax::AxResult<std::vector<ax::WindowVocabulary>>(
        std::vector<ax::WindowVocabulary>{{{0, 0, 10, 12.5}, {"AXRole", "AXTitle"}, {"AXRole=frame", "AXTitle=Docs"}}});
  };
  const auto out = check(s);
  EXPECT_EQ(asked, std::vector<pid_t>{5}) << "only browsers are asked";
  EXPECT_NE(out.find("\nsecure-field probe failed (Raised) — ruled: treated as not secure\n"
                     "focused element: AXRole=entry\n\n── window vocabulary ──\n"
                     "  pid 5      0,     0    10x12.5 \n"
                     "      AXRole=frame  AXTitle=Docs\n"
                     "      attrs: AXRole AXTitle\n"),
            std::string::npos)
      << out;
}

}  // namespace

namespace {

TEST(PermissionReport, NamesWhatTheSessionMustOfferAndForWhichProgram) {
  std::ostringstream out;
  vesk_daemon::cli::diagnostics::report_permissions("/opt/vesk/bin/vesk-daemon", out);
  const std::string text = out.str();
  // The report describes what a Linux desktop session must offer and names the binary it applies
  // to.
  for (const char* needed : {"an X11 session", "DISPLAY", "the accessibility bus",
                             "toolkit-accessibility true", "For: /opt/vesk/bin/vesk-daemon\n",
                             "This command deliberately reports no status."})
    EXPECT_NE(text.find(needed), std::string::npos) << needed;
  EXPECT_EQ(text.find("System Settings"), std::string::npos) << "no macOS facility is named";
  // rfind starting at position 0 can match only at the start, so this checks that the report
  // begins with the permissions heading.
  EXPECT_EQ(text.rfind("\n--- permissions", 0), 0u);
}

}  // namespace
