// Window records from a private Xvfb server, and process facts from /proc.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "vesk_platform/x11_connection.h"
#include "vesk_platform/x11_test_server.h"
#include "vesk_platform/x11_window_list.h"
#include "vesk_testing/wait.h"

namespace vesk_platform::x11 {
namespace {

class WindowListX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TestServer::available()) GTEST_SKIP() << "Xvfb is not installed";
    x_ = std::make_unique<TestServer>();
    if (!x_->name()) GTEST_SKIP() << "Xvfb did not start";
  }
  std::unique_ptr<TestServer> x_;
};

TEST_F(WindowListX11, ReadsWhatEachWindowSays) {
  // Every property is set except a KDE desktop file and opacity, and those two read back as
  // nullopt.
  const std::uint32_t a = x_->create_window({.area = {5, 6, 70, 80},
                                             .title = "Ünïcode title",
                                             .pid = 1234,
                                             .class_instance = "inst",
                                             .class_name = "Cls",
                                             .gtk_application_id = "org.example.App"});
  auto source = x11_window_source(*x_->name());
  auto list = source->windows();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 1u);
  const WindowRecord& r = (*list)[0];
  EXPECT_EQ(r.id, a);
  // The non-ASCII title is read back as UTF-8.
  EXPECT_EQ(r.title, "Ünïcode title");
  EXPECT_EQ(r.pid, 1234);
  EXPECT_EQ(r.class_instance, "inst");
  EXPECT_EQ(r.class_name, "Cls");
  EXPECT_EQ(r.gtk_application_id, "org.example.App");
  EXPECT_EQ(r.kde_desktop_file, std::nullopt);
  EXPECT_EQ(r.bounds, (PixelRect{5, 6, 70, 80}));
  EXPECT_EQ(r.opacity, std::nullopt);
  EXPECT_EQ(r.kind, WindowKind::normal);
}

// Titles outside ASCII in each form a client may write them, with the bytes those clients write.
TEST_F(WindowListX11, TitlesAreReadInTheEncodingTheirTypeNames) {
  struct Case {
    const char* what;
    TestWindowOptions window;
    const char* title;
  };
  // Each case pairs window options with the UTF-8 title expected back. The options' byte strings
  // are written exactly as given.
  const Case cases[] = {
      {"_NET_WM_NAME in UTF-8 comes before WM_NAME",
       {.title = "parser.rs \u2014 kestrel-proxy", .legacy_title = "parser.rs - kestrel-proxy"},
       "parser.rs \u2014 kestrel-proxy"},
      {"WM_NAME as STRING is Latin-1", {.legacy_title = "Caf\xe9 cr\xe8me"}, "Caf\u00e9 cr\u00e8me"},
      {"WM_NAME as UTF8_STRING", {.legacy_title = "na\u00efve \u00fcber", .legacy_title_type = "UTF8_STRING"},
       "na\u00efve \u00fcber"},
      // What xterm writes for this title in a UTF-8 locale: a UTF-8 segment between ESC % G and ESC % @.
      {"WM_NAME as COMPOUND_TEXT with a UTF-8 segment",
       {.legacy_title = "parser.rs \x1b%G\xe2\x80\x94\x1b%@ kestrel-proxy", .legacy_title_type = "COMPOUND_TEXT"},
       "parser.rs \u2014 kestrel-proxy"},
      {"WM_NAME as COMPOUND_TEXT in its initial Latin-1 right half",
       {.legacy_title = "r\xe9sum\xe9.pdf", .legacy_title_type = "COMPOUND_TEXT"}, "r\u00e9sum\u00e9.pdf"},
      {"WM_NAME as COMPOUND_TEXT with GB 2312 designated",
       {.legacy_title = "\x1b$)A\xbc\xbe\xb6\xc8 plan", .legacy_title_type = "COMPOUND_TEXT"}, "\u5b63\u5ea6 plan"},
  };
  auto source = x11_window_source(*x_->name());
  for (const Case& c : cases) {
    // The case's options are copied so that a fixed area can be added to them.
    TestWindowOptions options = c.window;
    options.area = {0, 0, 40, 40};
    const std::uint32_t id = x_->create_window(options);
    auto list = source->windows();
    ASSERT_TRUE(list) << c.what;
    // The window is found by its id rather than by its position in the list.
    const auto found = std::find_if(list->begin(), list->end(), [&](const WindowRecord& r) { return r.id == id; });
    ASSERT_NE(found, list->end()) << c.what;
    EXPECT_EQ(found->title, c.title) << c.what;
    // The window is destroyed so that the next case's list does not include it.
    x_->destroy_window(id);
  }
}

// xterm itself, where it is installed, with a title beyond Latin-1 in a UTF-8 locale.
TEST_F(WindowListX11, XtermTitleBeyondLatin1) {
  // command -v exits non-zero when xterm is not on the path.
  if (std::system("command -v xterm >/dev/null 2>&1") != 0) GTEST_SKIP() << "xterm is not installed";
  const std::string title = "parser.rs \u2014 kestrel-proxy";
  // xterm starts in the background on the test display with a UTF-8 locale. Running sleep 60 keeps
  // its window up, and echo $! prints its pid so it can be killed later. The title is placed
  // inside single quotes.
  const std::string command = "DISPLAY=" + *x_->name() + " LC_ALL=C.UTF-8 xterm -T '" + title +
                              "' -e sleep 60 >/dev/null 2>&1 & echo $!";
  std::unique_ptr<FILE, decltype(&::pclose)> started(::popen(command.c_str(), "r"), ::pclose);
  ASSERT_TRUE(started);
  long pid = 0;
  ASSERT_EQ(std::fscanf(started.get(), "%ld", &pid), 1);
  // Closing the pipe waits for the shell, which exits at once because xterm runs in the
  // background.
  started.reset();
  auto source = x11_window_source(*x_->name());
  std::optional<std::string> seen;
  // The list is polled for up to 30 seconds until an XTerm window appears. A failed read counts as
  // an empty list.
  const bool shown = vesk_testing::wait_until(
      [&] {
        auto list = source->windows();
        for (const WindowRecord& r : list.value_or(std::vector<WindowRecord>{}))
          if (r.class_name == "XTerm") seen = r.title;
        return seen.has_value();
      },
      std::chrono::seconds(30));
  ::kill(static_cast<pid_t>(pid), SIGTERM);
  ASSERT_TRUE(shown);
  EXPECT_EQ(seen, title);
}

TEST_F(WindowListX11, StackingListIsReadFrontToBack) {
  const std::uint32_t a = x_->create_window({.area = {0, 0, 10, 10}});
  const std::uint32_t b = x_->create_window({.area = {0, 0, 10, 10}});
  const std::uint32_t c = x_->create_window({.area = {0, 0, 10, 10}});
  auto source = x11_window_source(*x_->name());
  // The stacking list names the windows bottom to top as b, c, a. The source returns them front
  // first, as a, c, b.
  x_->set_client_list_stacking({b, c, a});
  auto list = source->windows();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[0].id, a);
  EXPECT_EQ((*list)[1].id, c);
  EXPECT_EQ((*list)[2].id, b);
}

TEST_F(WindowListX11, MenusAboveTheManagedWindowsCount) {
  const std::uint32_t a = x_->create_window({.area = {0, 0, 10, 10}});
  const std::uint32_t hidden = x_->create_window({.area = {0, 0, 10, 10}});
  // This window is override-redirect and absent from the stacking list, yet it is listed as a
  // popup above the managed windows.
  const std::uint32_t menu =
      x_->create_window({.area = {3, 4, 20, 30}, .class_name = "Bitwarden", .override_redirect = true});
  // Only a is managed. hidden is neither managed nor override-redirect.
  x_->set_client_list_stacking({a});
  auto list = x11_window_source(*x_->name())->windows();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);  // the unmanaged window that is no menu is not listed
  EXPECT_EQ((*list)[0].id, menu);
  EXPECT_EQ((*list)[0].kind, WindowKind::popup);
  EXPECT_EQ((*list)[0].class_name, "Bitwarden");
  EXPECT_EQ((*list)[0].bounds, (PixelRect{3, 4, 20, 30}));
  EXPECT_EQ((*list)[1].id, a);
  EXPECT_NE((*list)[1].id, hidden);
}

TEST_F(WindowListX11, ALostServerGivesNoListAndIsAskedNothingMore) {
  for (int i = 0; i < 5; ++i) x_->create_window({.area = {i * 10, 0, 10, 10}, .title = "W"});
  // If the counter is unchanged at the end, neither the failing read nor destroying the source
  // sent anything to the stopped server.
  const std::uint64_t before = requests_after_loss();
  {
    auto source = x11_window_source(*x_->name());
    ASSERT_TRUE(source->windows());
    x_->stop();
    // Asked again it would open a new connection, which may reach another test's server that has
    // taken over the display number; the lost one is closed with the source.
    EXPECT_FALSE(source->windows());
  }
  EXPECT_EQ(requests_after_loss(), before);
}

// The test's own process has a name and no Flatpak app id. Neither pid 0 nor a pid far above any
// real one yields information.
TEST(ProcessInfoTest, OwnProcessAndMissingOne) {
  auto own = read_process_info(::getpid());
  ASSERT_TRUE(own);
  EXPECT_TRUE(own->name.has_value());
  EXPECT_FALSE(own->flatpak_app_id.has_value());
  EXPECT_FALSE(read_process_info(0));
  EXPECT_FALSE(read_process_info(999999999));
}

}  // namespace
}  // namespace vesk_platform::x11
