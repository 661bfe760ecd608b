// The real daemon on a private X server: windows of known English and Chinese text are captured,
// read, filed and found by node and snippet search; a window of an application the built-in rules
// block is black in every stored image and never named by a stored frame.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <systemd/sd-bus.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "daemon_process.h"
#include "stored_images.h"
#include "x11_session.h"
#include "vesk_sqlite/connection.h"
#include "vesk_platform/session_lock.h"
#include "vesk_platform/x11_test_server.h"
#include "vesk_store/key.h"
#include "vesk_store/knowledge/search.h"
#include "vesk_store/store.h"
#include "vesk_store/testing.h"
#include "vesk_testing/temp_dir.h"
#include "vesk_testing/temp_home.h"
#include "vesk_testing/private_bus.h"
#include "vesk_testing/wait.h"

namespace vesk_daemon::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A work file's name: the extractor makes a node of it.
constexpr const char* kFileName = "rocketplan.pdf";
constexpr const char* kPhrase = "quarterly roadmap review";
// Simplified Chinese that the recogniser reads whole at the size the window draws it.
constexpr const char* kChinesePhrase = "季度路线图评审";
constexpr int kChinesePixelSize = 44;
// The text window's status when no installed font draws the text.
constexpr int kNoFont = 2;
// Where the blocked application's window lies, in screen pixels.
constexpr vesk_platform::x11::PixelRect kBlockedArea{760, 420, 400, 300};

unsigned mode_of(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(CaptureEndToEnd, KnownTextIsFiledAndFoundWhileABlockedApplicationStaysBlack) {
  if (!vesk_platform::x11::TestServer::available()) GTEST_SKIP() << "Xvfb is not installed";
  if (!on_path("xmessage") || !on_path("xdotool") || !on_path("dbus-daemon")) {
    GTEST_SKIP() << "xmessage, xdotool or dbus-daemon is not installed";
  }
  vesk_testing::PrivateBus system_bus;
  ASSERT_TRUE(system_bus.running());
  UnlockedSession session(system_bus.address());
  ASSERT_TRUE(session.ok());
  vesk_testing::TempHome home;
  vesk_testing::TempDir logs("vesk-capture-e2e");

  {  // A first run makes the stores; setup is then marked done, as onboarding would.
    DaemonProcess first(logs / "first.txt", DaemonProcess::args({"0"}));
    ASSERT_EQ(first.wait_exit(), 0) << first.stderr_text();
    auto key = vesk_store::key::SqlKey::fetch_or_create("vesk.store.user");
    ASSERT_TRUE(key);
    auto store = vesk_store::Store::open(home.data_dir() / "user.db", *key, 1);
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->config_set("onboarding.completed_at_ms", "1", 1));
  }

  vesk_platform::x11::TestServer display(1280, 800);
  ASSERT_TRUE(display.name());
  const std::uint32_t blocked = display.create_window({
      .area = kBlockedArea,
      .color = 0xFF2020,
      .title = std::string("Passwords.kdbx - KeePassXC"),
      .pid = static_cast<std::uint32_t>(::getpid()),
      .class_instance = std::string("keepassxc"),
      .class_name = std::string("KeePassXC"),
      .gtk_application_id = std::string("org.keepassxc.KeePassXC"),
  });
  ASSERT_NE(blocked, 0u);
  const std::string text = std::string(kFileName) + "\n" + kPhrase;
  Child message({"xmessage", "-geometry", "+40+40", "-fn", "-*-*-bold-r-normal--40-*-*-*-*-*-iso8859-1", text},
                *display.name());
  // Core fonts have no Chinese: Qt draws it, below the English and clear of the blocked window.
  Child chinese({VESK_TEST_TEXT_WINDOW, "40", "300", std::to_string(kChinesePixelSize), kChinesePhrase},
                *display.name(), {"QT_QPA_PLATFORM=xcb"});
  std::optional<std::uint32_t> message_window;
  std::optional<std::uint32_t> chinese_window;
  ASSERT_TRUE(vesk_testing::wait_until(
      [&] {
        if (!message_window) message_window = visible_window(*display.name(), "--class Xmessage");
        if (!chinese_window) chinese_window = visible_window(*display.name(), "--name 'vesk test text'");
        return (message_window && chinese_window) || chinese.exit_status();
      },
      60s));
  if (chinese.exit_status() == kNoFont) GTEST_SKIP() << "no font draws Simplified Chinese (Debian: fonts-wqy-microhei)";
  ASSERT_FALSE(chinese.exit_status()) << "the Chinese text window ended";
  display.set_client_list_stacking({*message_window, *chinese_window, blocked});
  display.sync();

  DaemonProcess daemon(logs / "daemon.txt", DaemonProcess::args({"600"}).with_env("DISPLAY", *display.name()).with_env("VESK_FORCE_ACTIVE", "1")
                                                .with_env("DBUS_SYSTEM_BUS_ADDRESS", system_bus.address()));
  auto key = vesk_store::key::SqlKey::fetch_or_create("vesk.store.user");
  ASSERT_TRUE(key);
  // What snippet search is asked, and what a line it finds must hold: the whole Chinese phrase, so
  // that a line sharing only some of its characters does not pass.
  struct Sought {
    const char* query;
    const char* holds;
    bool found = false;
  };
  Sought sought[] = {{"roadmap", "roadmap"}, {kChinesePhrase, kChinesePhrase}};
  bool found_node = false;
  const bool filed = vesk_testing::wait_until(
      [&] {
        if (!daemon.running()) return true;
        auto reader = vesk_store::StoreReader::open_readonly(home.data_dir() / "user.db", *key);
        if (!reader) return false;
        auto nodes = reader->search_node_ids("rocketplan", 10);
        found_node = nodes && !nodes->label_ids.empty();
        for (auto& s : sought) {
          auto snippets = reader->search_snippets_in_window(s.query, 10, 0, std::numeric_limits<std::int64_t>::max());
          s.found = snippets && std::ranges::any_of(*snippets, [&](const vesk_store::knowledge::Snippet& snippet) {
                      return snippet.text.find(s.holds) != std::string::npos;
                    });
        }
        return found_node && std::ranges::all_of(sought, &Sought::found);
      },
      5min);
  daemon.kill();
  auto store = vesk_store::Store::open(home.data_dir() / "user.db", *key, 1);
  ASSERT_TRUE(store);
  auto& conn = vesk_store::testing::connection_of(*store);
  const auto read = conn.query<std::string>(
      "SELECT b.text FROM frame_text t JOIN text_blob b ON b.id = t.text_id ORDER BY t.frame_id, t.line_index");
  ASSERT_TRUE(filed) << daemon.stderr_text() << ::testing::PrintToString(read.value_or(std::vector<std::string>{}));
  EXPECT_TRUE(found_node) << daemon.stderr_text() << ::testing::PrintToString(read.value_or(std::vector<std::string>{}));
  for (const auto& s : sought) {
    EXPECT_TRUE(s.found) << s.query << "\n" << daemon.stderr_text()
                         << ::testing::PrintToString(read.value_or(std::vector<std::string>{}));
  }
  const auto bundles = conn.query<std::string>("SELECT coalesce(app_bundle_id, '') FROM frames");
  ASSERT_TRUE(bundles);
  for (const auto& bundle : *bundles) EXPECT_NE(bundle, "org.keepassxc.KeePassXC");
  const auto paths = conn.query<std::string>("SELECT rel_path FROM frames WHERE rel_path IS NOT NULL");
  ASSERT_TRUE(paths);
  int images = 0;
  for (const auto& rel : *paths) {
    const fs::path file = store->frames_dir() / rel;
    EXPECT_EQ(mode_of(file), 0600u) << file;
    EXPECT_EQ(mode_of(file.parent_path()), 0700u) << file.parent_path();
    auto image = decode_frame_image(file);
    ASSERT_TRUE(image) << file;
    ASSERT_EQ(image->width, 1280);
    ++images;
    // Away from the edges, where lossy coding blends the window into its surroundings.
    for (int y = kBlockedArea.y + 20; y < static_cast<int>(kBlockedArea.y + kBlockedArea.height) - 20; y += 20) {
      for (int x = kBlockedArea.x + 20; x < static_cast<int>(kBlockedArea.x + kBlockedArea.width) - 20; x += 20) {
        const auto [r, g, b] = image->at(x, y);
        ASSERT_LT(r + g + b, 60) << file << " at " << x << "," << y;
      }
    }
  }
  EXPECT_GT(images, 0);
}

}  // namespace
}  // namespace vesk_daemon::testing
