// The window list of a private Xvfb server with windows made the way applications make them.

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>

#include "vesk_capture/exclusion.h"
#include "vesk_capture/windows_list.h"
#include "vesk_platform/x11_test_server.h"
#include "vesk_platform/x11_window_list.h"

namespace vesk_capture::windowlist {
namespace {

using vesk_platform::x11::TestServer;
using vesk_platform::x11::TestWindowOptions;

// Each test gets its own Xvfb server. The test is skipped, not failed, when Xvfb is missing or did
// not start. source_ reads windows from that server.
class WindowsX11 : public ::testing::Test {
 protected:
  // The source is created only after the server is up, because it connects by the server's display
  // name.
  void SetUp() override {
    if (!TestServer::available()) GTEST_SKIP() << "Xvfb is not installed";
    x_ = std::make_unique<TestServer>();
    if (!x_->name()) GTEST_SKIP() << "Xvfb did not start";
    source_ = vesk_platform::x11::x11_window_source(*x_->name());
  }
  std::unique_ptr<TestServer> x_;
  std::unique_ptr<vesk_platform::x11::WindowSource> source_;
};

TEST_F(WindowsX11, ListsWindowsFrontToBackWithTheirIdentity) {
  // The process's own pid is used so that the pid read back can be compared exactly.
  const auto pid = static_cast<std::uint32_t>(::getpid());
  // The back window is made first with a modern title, a pid, a class and a gtk id. The front
  // window, made later and so stacked above, has only a legacy title, written as a single byte for
  // é, and no pid.
  const std::uint32_t back = x_->create_window({.area = {0, 0, 600, 400},
                                                .title = "Inbox — Mail",
                                                .pid = pid,
                                                .class_instance = "mail",
                                                .class_name = "Mail",
                                                .gtk_application_id = "org.example.Mail"});
  const std::uint32_t front = x_->create_window({.area = {100, 50, 300, 200},
                                                 .legacy_title = "Caf\xe9",
                                                 .class_instance = "bitwarden",
                                                 .class_name = "Bitwarden"});
  ASSERT_NE(back, 0u);
  ASSERT_NE(front, 0u);

  // No window manager: the server's own stacking order.
  WindowSnapshot s = snapshot(*source_);
  ASSERT_EQ(s.windows.size(), 2u);
  EXPECT_EQ(s.windows[0].number, front);
  // The legacy single-byte title comes back as UTF-8 "Café". Front's class maps to a fixed bundle
  // id, and with no pid its owner_name is the class.
  EXPECT_EQ(s.windows[0].title, "Café");
  EXPECT_EQ(s.windows[0].bundle_id, "com.bitwarden.desktop");
  EXPECT_EQ(s.windows[0].owner_name, "Bitwarden");
  EXPECT_EQ(s.windows[0].bounds, (displays::Rect{100, 50, 300, 200}));
  const auto& mail = s.windows[1];
  EXPECT_EQ(mail.number, back);
  EXPECT_EQ(mail.title, "Inbox — Mail");
  EXPECT_EQ(mail.owner_pid, static_cast<std::int32_t>(pid));
  // The gtk id serves as the bundle id, while owner_name is the class "Mail" even though a pid is
  // set.
  EXPECT_EQ(mail.bundle_id, "org.example.Mail");
  EXPECT_EQ(mail.owner_name, "Mail");
  EXPECT_EQ(mail.order, 1u);
  // Both windows have a title and a bundle id, so nothing is reported unavailable.
  EXPECT_TRUE(s.unavailable.empty());

  // A window manager's stacking list wins, read front to back.
  x_->set_client_list_stacking({front, back});
  // The stacking list is given bottom to top, so its last entry, back, comes first in the
  // snapshot.
  s = snapshot(*source_);
  ASSERT_EQ(s.windows.size(), 2u);
  EXPECT_EQ(s.windows[0].number, back);
  EXPECT_EQ(s.windows[1].number, front);

  // The topmost window that counts skips the excluded one.
  const auto rules = std::make_shared<const vesk_store::blocklist::Blocklist>(
      std::vector<vesk_store::blocklist::Rule>{{.pattern = "com.bitwarden.desktop", .allow = false, .builtin = true,
                                                .kind = vesk_store::blocklist::RuleKind::bundle_id}});
  // front is on top again, and the blocklist rule matches front's mapped bundle id. topmost_on
  // passes over front and returns back; both windows are large enough on the 1280 by 800 area.
  x_->set_client_list_stacking({back, front});
  s = snapshot(*source_);
  const auto* top = windows::topmost_on({0, 0, 1280, 800}, s.windows, exclusion::window_test(rules));
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->number, back);
}

// A title rule with a phrase beyond ASCII keeps out a terminal that titles itself in compound text,
// as xterm does, and lets its neighbour through.
TEST_F(WindowsX11, ATitleRuleBeyondAsciiMatchesACompoundTextTitle) {
  // Makes xterm-like windows whose only title is a legacy COMPOUND_TEXT property, the string
  // holding escape sequences as written.
  const auto terminal = [&](const char* compound_title) {
    return x_->create_window({.area = {0, 0, 400, 300},
                              .legacy_title = std::string(compound_title),
                              .legacy_title_type = "COMPOUND_TEXT",
                              .class_instance = "xterm",
                              .class_name = "XTerm"});
  };
  const std::uint32_t secret = terminal("Geheimnis \x1b%G\xe2\x80\x94\x1b%@ Tresor");
  const std::uint32_t plain = terminal("parser.rs \x1b%G\xe2\x80\x94\x1b%@ kestrel-proxy");
  // The rule is lower case while the title begins with a capital, so a match here also shows the
  // title test ignores case.
  const auto rules = std::make_shared<const vesk_store::blocklist::Blocklist>(
      std::vector<vesk_store::blocklist::Rule>{{.pattern = "geheimnis \u2014 tresor", .allow = false, .builtin = false,
                                                .kind = vesk_store::blocklist::RuleKind::window_title_substr}});
  const auto excluded = exclusion::window_test(rules);
  const WindowSnapshot s = snapshot(*source_);
  ASSERT_EQ(s.windows.size(), 2u);
  // Each listed window must be one of the two made here, and only the secret one may be excluded.
  // The title is printed when a check fails.
  for (const auto& w : s.windows) {
    ASSERT_TRUE(w.number == secret || w.number == plain);
    EXPECT_EQ(excluded(w), w.number == secret) << w.title.value_or("(no title)");
  }
}

TEST_F(WindowsX11, UntitledWindowsAndGoneWindows) {
  // Both windows have a class but no title of any kind.
  const std::uint32_t plain = x_->create_window({.area = {0, 0, 50, 50}, .class_name = "Plain"});
  const std::uint32_t gone = x_->create_window({.area = {0, 0, 50, 50}, .class_name = "Gone"});
  // The stacking list names gone, which is then destroyed, and an id that was never created.
  // Snapshot must skip both and still list plain.
  x_->set_client_list_stacking({plain, gone, 0x7fffff});  // a stale id in the list
  x_->destroy_window(gone);
  const WindowSnapshot s = snapshot(*source_);
  ASSERT_EQ(s.windows.size(), 1u);
  EXPECT_EQ(s.windows[0].number, plain);
  EXPECT_EQ(s.windows[0].title, std::nullopt);
  // Only the title is missing: the class "Plain" still yields a bundle id, so BundleId is not
  // flagged.
  EXPECT_EQ(s.windows[0].unavailable, (std::vector<windows::Unavailable>{windows::Unavailable::Title}));
  EXPECT_EQ(s.unavailable, (std::vector<windows::Unavailable>{windows::Unavailable::Title}));
}

// After one good snapshot the server stops. The next snapshot must come back empty, with both
// kinds flagged, just like a source that returns no window list.
TEST_F(WindowsX11, ALostServerGivesAnEmptySnapshot) {
  x_->create_window({.area = {0, 0, 50, 50}, .title = "x", .class_name = "X"});
  ASSERT_EQ(snapshot(*source_).windows.size(), 1u);
  x_->stop();
  const WindowSnapshot s = snapshot(*source_);
  EXPECT_TRUE(s.windows.empty());
  EXPECT_EQ(s.unavailable, (std::vector<windows::Unavailable>{windows::Unavailable::Title, windows::Unavailable::BundleId}));
}

}  // namespace
}  // namespace vesk_capture::windowlist
