// Window records turned into the window list: identifiers, names, what is unavailable, order.

#include <gtest/gtest.h>

#include <map>

#include "vesk_capture/windows_bundle_id.h"
#include "vesk_capture/windows_list.h"

namespace vesk_capture::windowlist {
namespace {

using vesk_platform::x11::PixelRect;
using vesk_platform::x11::ProcessInfo;
using vesk_platform::x11::WindowKind;
using vesk_platform::x11::WindowRecord;
using windows::Unavailable;

// An in-memory window source. An unset list stands for a source with no window list, and processes
// answers lookups by pid. lookups counts every process() call per pid, misses included, so a test
// can show that snapshot asks once per process.
class FakeSource final : public vesk_platform::x11::WindowSource {
 public:
  std::optional<std::vector<WindowRecord>> list;
  std::map<std::int64_t, ProcessInfo> processes;
  std::map<std::int64_t, int> lookups;

  // Returns whatever the test stored, and nullopt when it stored nothing.
  std::optional<std::vector<WindowRecord>> windows() override { return list; }
  // The count rises before the search, so lookups of unknown pids are counted too; those return
  // nullopt.
  std::optional<ProcessInfo> process(std::int64_t pid) override {
    ++lookups[pid];
    auto found = processes.find(pid);
    if (found == processes.end()) return std::nullopt;
    return found->second;
  }
};

// Title and class are built from the id, so "title 10" and "App10" below trace back to record 10.
// Bounds are a 100 by 100 square at the origin; pid, opacity and kind keep their defaults.
WindowRecord record(std::uint32_t id) {
  WindowRecord r;
  r.id = id;
  r.title = "title " + std::to_string(id);
  r.class_name = "App" + std::to_string(id);
  r.bounds = PixelRect{0, 0, 100, 100};
  return r;
}

// With no list at all, the snapshot is empty and reports both Title and BundleId unavailable, in
// that order.
TEST(Snapshot, NoWindowListSaysBothKindsUnavailable) {
  FakeSource source;
  const WindowSnapshot s = snapshot(source);
  EXPECT_TRUE(s.windows.empty());
  EXPECT_EQ(s.unavailable, (std::vector<Unavailable>{Unavailable::Title, Unavailable::BundleId}));
}

// Record 10 has a pid with no process entry, half opacity and the dock kind. Record 11 loses its
// bounds and should be dropped. Record 12 has no title or class, and its pid 77 resolves to a
// process with a name but no identifier.
TEST(Snapshot, ReadsEachWindowAndKeepsOrderAcrossLeftOutEntries) {
  FakeSource source;
  WindowRecord front = record(10);
  front.pid = 4242;
  front.opacity = 0.5;
  front.kind = WindowKind::dock;
  WindowRecord gone = record(11);
  gone.bounds.reset();
  WindowRecord untitled = record(12);
  untitled.title.reset();
  untitled.class_name.reset();
  untitled.pid = 77;
  source.processes[77] = ProcessInfo{std::nullopt, "someproc"};
  source.list = std::vector<WindowRecord>{front, gone, untitled};

  const WindowSnapshot s = snapshot(source);
  // The boundless record is left out, but the order of later windows still counts it.
  ASSERT_EQ(s.windows.size(), 2u);
  const auto& a = s.windows[0];
  EXPECT_EQ(a.number, 10u);
  EXPECT_EQ(a.owner_pid, 4242);
  // The dock kind becomes kLayerDock. With no process found for 4242, both bundle_id and
  // owner_name fall back to the class App10. Alpha is taken from opacity.
  EXPECT_EQ(a.layer, windows::kLayerDock);
  EXPECT_EQ(a.title, "title 10");
  EXPECT_EQ(a.bundle_id, "App10");
  EXPECT_EQ(a.owner_name, "App10");
  EXPECT_DOUBLE_EQ(a.alpha, 0.5);
  EXPECT_EQ(a.order, 0u);
  EXPECT_TRUE(a.unavailable.empty());

  const auto& b = s.windows[1];
  EXPECT_EQ(b.number, 12u);
  EXPECT_EQ(b.order, 2u);  // the window without bounds still counts
  EXPECT_EQ(b.title, std::nullopt);
  EXPECT_EQ(b.bundle_id, std::nullopt);
  // With no class, owner_name comes from the process name. With neither class nor a process
  // identifier, bundle_id is empty. Alpha comes out 1.0 because no opacity was set.
  EXPECT_EQ(b.owner_name, "someproc");
  EXPECT_DOUBLE_EQ(b.alpha, 1.0);
  // The missing title and bundle id are flagged on the window, and the snapshot-wide list reports
  // the same two kinds.
  EXPECT_EQ(b.unavailable, (std::vector<Unavailable>{Unavailable::Title, Unavailable::BundleId}));
  EXPECT_EQ(s.unavailable, (std::vector<Unavailable>{Unavailable::Title, Unavailable::BundleId}));
}

// Two windows share pid 500, yet the process is looked up once and reused for both. Its identifier
// wins over their classes App1 and App2.
TEST(Snapshot, OneProcessLookupPerProcess) {
  FakeSource source;
  WindowRecord a = record(1);
  WindowRecord b = record(2);
  a.pid = b.pid = 500;
  source.processes[500] = ProcessInfo{"org.example.Sandboxed", "sandboxed"};
  source.list = std::vector<WindowRecord>{a, b};
  const WindowSnapshot s = snapshot(source);
  ASSERT_EQ(s.windows.size(), 2u);
  EXPECT_EQ(source.lookups[500], 1);
  EXPECT_EQ(s.windows[0].bundle_id, "org.example.Sandboxed");
  EXPECT_EQ(s.windows[1].bundle_id, "org.example.Sandboxed");
}

// Identifiers are tried in this order: the gtk application id, then the kde desktop file, then the
// process's identifier, then the class. Some class names map to fixed identifiers, and an
// identifier that already equals such a mapping is kept unchanged. The what text labels a failing
// case.
TEST(BundleIdentifier, DesktopIdsComeBeforeTheClass) {
  struct Case {
    const char* what;
    std::optional<std::string> gtk, kde, flatpak, cls;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"gtk id first", "org.gnome.Maps", "org.kde.other", "org.flatpak.Id", "Maps", "org.gnome.Maps"},
      {"kde desktop file", std::nullopt, "org.kde.dolphin", "x.y", "dolphin", "org.kde.dolphin"},
      {"flatpak id", std::nullopt, std::nullopt, "org.mozilla.firefox", "firefox", "org.mozilla.firefox"},
      {"class", std::nullopt, std::nullopt, std::nullopt, "Gimp", "Gimp"},
      {"nothing", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"1Password's class", std::nullopt, std::nullopt, std::nullopt, "1Password", "com.1password.1password"},
      {"Bitwarden's class", std::nullopt, std::nullopt, std::nullopt, "Bitwarden", "com.bitwarden.desktop"},
      {"Bitwarden's flatpak id already matches", std::nullopt, std::nullopt, "com.bitwarden.desktop", "Bitwarden",
       "com.bitwarden.desktop"},
      {"KeePassXC's desktop id unchanged", "org.keepassxc.KeePassXC", std::nullopt, std::nullopt, "KeePassXC",
       "org.keepassxc.KeePassXC"},
  };
  // A process is passed only for cases that set one, with the placeholder name "proc"; otherwise
  // it stays nullopt.
  for (const auto& c : cases) {
    WindowRecord r;
    r.gtk_application_id = c.gtk;
    r.kde_desktop_file = c.kde;
    r.class_name = c.cls;
    std::optional<ProcessInfo> process;
    if (c.flatpak) process = ProcessInfo{c.flatpak, "proc"};
    EXPECT_EQ(windows::bundle_identifier(r, process), c.expected) << c.what;
  }
  // rule_identifier ignores case, since "BITWARDEN" still maps, but needs the whole name, since
  // "bitwarden-extra" comes back unchanged.
  EXPECT_EQ(windows::rule_identifier("BITWARDEN"), "com.bitwarden.desktop");
  EXPECT_EQ(windows::rule_identifier("bitwarden-extra"), "bitwarden-extra");
}

}  // namespace
}  // namespace vesk_capture::windowlist
