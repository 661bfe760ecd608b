// Text recognition as the daemon runs it, on a private X server: a light window that holds English
// lines and a line of Simplified Chinese is grabbed as capture grabs it and read by the OCR
// worker's own reader, which finds the Chinese line as well as the English ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "vesk_capture/frame_image.h"
#include "vesk_capture/ocr.h"
#include "vesk_platform/x11_screen_grabber.h"
#include "vesk_platform/x11_test_server.h"
#include "vesk_testing/wait.h"
#include "x11_session.h"

namespace vesk_daemon::testing {
namespace {

using namespace std::chrono_literals;

constexpr int kNoFont = 2;  // the text window's status when no installed font draws the text
constexpr const char* kChinese = "季度路线图评审";

// Whether a line of `read` holds `needle`.
bool holds(const std::vector<std::string>& read, const std::string& needle) {
  return std::ranges::any_of(read, [&](const std::string& line) { return line.find(needle) != std::string::npos; });
}

TEST(OcrLightWindow, AChineseLineBesideEnglishLinesIsRead) {
  if (!vesk_platform::x11::TestServer::available() || !on_path("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is missing";
  vesk_platform::x11::TestServer display(1280, 800);
  ASSERT_TRUE(display.name());
  const std::string text = std::string("Quarterly roadmap review\n") + kChinese + "\nRelease notes for Friday";
  Child window({VESK_TEST_TEXT_WINDOW, "40", "40", "30", text}, *display.name(), {"QT_QPA_PLATFORM=xcb"});
  ASSERT_TRUE(vesk_testing::wait_until(
      [&] { return visible_window(*display.name(), "--name 'vesk test text'") || window.exit_status(); }, 60s));
  if (window.exit_status() == kNoFont) GTEST_SKIP() << "no font draws Simplified Chinese (Debian: fonts-wqy-microhei)";
  ASSERT_FALSE(window.exit_status()) << "the text window ended";

  auto grabber = vesk_platform::x11::ScreenGrabber::open(*display.name(), {0, 0, 1280, 800});
  ASSERT_TRUE(grabber) << grabber.error();
  std::vector<std::string> read;
  // Read frame after frame, as the OCR worker is handed them, until the window is drawn.
  const bool english = vesk_testing::wait_until(
      [&] {
        auto grab = (*grabber)->grab();
        if (!grab) return false;
        auto buffer = vesk_capture::stream::imp::PixelBuffer::create(grab->width, grab->height, grab->bytes_per_row,
                                                                     std::move(grab->bgra));
        if (!buffer) return false;
        const auto image = vesk_capture::stream::imp::FrameImage(std::move(buffer)).to_cg_image();
        if (!image) return false;
        const auto lines = vesk_capture::ocr::imp::recognize(*image);
        read.clear();
        if (lines)
          for (const auto& line : *lines) read.push_back(line.text);
        return holds(read, "Release notes");
      },
      120s);
  ASSERT_TRUE(english) << ::testing::PrintToString(read);
  EXPECT_TRUE(holds(read, kChinese)) << ::testing::PrintToString(read);
  EXPECT_TRUE(holds(read, "roadmap review")) << ::testing::PrintToString(read);
}

}  // namespace
}  // namespace vesk_daemon::testing
