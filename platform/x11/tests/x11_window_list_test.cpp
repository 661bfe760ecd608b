// Window records from a private Xvfb server, and process facts from /proc.

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>

#include "vesk_platform/x11_connection.h"
#include "vesk_platform/x11_test_server.h"
#include "vesk_platform/x11_window_list.h"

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

TEST_F(WindowListX11, StackingListIsReadFrontToBack) {
  const std::uint32_t a = x_->create_window({.area = {0, 0, 10, 10}});
  const std::uint32_t b = x_->create_window({.area = {0, 0, 10, 10}});
  const std::uint32_t c = x_->create_window({.area = {0, 0, 10, 10}});
  auto source = x11_window_source(*x_->name());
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
  const std::uint32_t menu =
      x_->create_window({.area = {3, 4, 20, 30}, .class_name = "Bitwarden", .override_redirect = true});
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
