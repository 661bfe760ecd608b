// The HEIC encoder helper: the same bytes as encoding here, a bounded life, recovery from a helper
// that dies, the helper's reader of requests, and a heap that does not grow with the images the
// process encodes.

#include <gtest/gtest.h>
#include <libheif/heif.h>
#include <malloc.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "encode_images.h"
#include "vesk_base/log.h"
#include "vesk_base/unique_fd.h"
#include "vesk_capture/encode.h"
#include "vesk_capture/encode_heic_helper.h"
#include "vesk_capture/encode_heic_wire.h"
#include "vesk_testing/temp_dir.h"

namespace vesk_capture::encode::imp {
namespace {

using stream::imp::CgImage;
using test_images::desktop;

constexpr const char* kHelperFailed = "HEIC encoder helper failed; it is replaced";

// True once `pid` is no longer a child of this process: it ended and was reaped.
bool reaped(pid_t pid) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == -1 && errno == ECHILD;
}

std::size_t count(const vesk_base::log::Capture& capture, std::string_view message) {
  std::size_t n = 0;
  for (const auto& r : capture.records())
    if (r.message == message) ++n;
  return n;
}

class HeicHelperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!heif_have_encoder_for_format(heif_compression_HEVC)) GTEST_SKIP() << "libheif without an HEVC encoder";
    ASSERT_EQ(::access(program().c_str(), X_OK), 0) << program() << " is built beside the tests";
  }
  static std::filesystem::path program() { return heic_helper_beside_executable(); }
};

TEST_F(HeicHelperTest, WritesTheBytesEncodingHereWrites) {
  struct Case {
    const char* name;
    CgImage image;
  };
  const Case cases[] = {
      {"one pixel", desktop(1, 1)},
      {"odd sizes", desktop(17, 9, 2)},
      {"padded rows", desktop(70, 40, 3, 12)},
      {"a small screen", desktop(640, 400, 4)},
  };
  HeicHelper helper(program());
  for (const auto& c : cases) {
    for (double quality : {kHeicQuality, kHeicFallbackQuality}) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(quality));
      auto there = helper.encode(c.image, quality);
      ASSERT_TRUE(there) << there.error().text();
      ASSERT_TRUE(*there);
      const auto here = encode_heic_in_process(c.image, quality);
      ASSERT_TRUE(here);
      EXPECT_EQ(**there, *here);
    }
  }

  // An image that cannot be read is refused before anything is sent.
  HeicHelper idle(program());
  for (const CgImage& unreadable : {CgImage{}, CgImage{8, 8, 16, std::vector<std::uint8_t>(128)}}) {
    auto refused = idle.encode(unreadable, kHeicQuality);
    ASSERT_TRUE(refused);
    EXPECT_FALSE(*refused);
  }
  EXPECT_EQ(idle.pid(), 0);
}

TEST_F(HeicHelperTest, EachHelperWritesALimitedNumberOfImages) {
  const CgImage image = desktop(32, 32);
  HeicHelper helper(program(), 2);
  ASSERT_TRUE(helper.encode(image, kHeicQuality).value());
  const pid_t first = helper.pid();
  ASSERT_GT(first, 0);
  EXPECT_FALSE(reaped(first));
  ASSERT_TRUE(helper.encode(image, kHeicQuality).value());
  EXPECT_EQ(helper.pid(), 0);
  EXPECT_TRUE(reaped(first));

  ASSERT_TRUE(helper.encode(image, kHeicQuality).value());
  EXPECT_GT(helper.pid(), 0);
}

TEST_F(HeicHelperTest, AHelperThatEndedWhileWaitingIsReplacedInTime) {
  vesk_base::log::Capture capture;
  const CgImage image = desktop(64, 64);
  HeicHelper helper(program());
  ASSERT_TRUE(helper.encode(image, kHeicQuality).value());
  const pid_t first = helper.pid();
  ASSERT_EQ(::kill(first, SIGKILL), 0);
  siginfo_t info{};
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(first), &info, WEXITED | WNOWAIT), 0);  // ended, not yet reaped

  auto next = helper.encode(image, kHeicQuality);
  ASSERT_TRUE(next);
  EXPECT_TRUE(*next);
  EXPECT_TRUE(reaped(first));
  EXPECT_NE(helper.pid(), 0);
  EXPECT_EQ(count(capture, kHelperFailed), 0u);
}

// A helper that ends without answering costs the image it had; the next image gets a new helper.
TEST_F(HeicHelperTest, AHelperThatBreaksOffCostsOneImage) {
  const vesk_testing::TempDir dir;
  const auto quitter = dir / "quits";
  std::ofstream(quitter) << "#!/bin/sh\nexit 3\n";
  std::filesystem::permissions(quitter, std::filesystem::perms::owner_all);

  vesk_base::log::Capture capture;
  HeicHelper helper(quitter);
  for (int image = 0; image < 2; ++image) {
    auto lost = helper.encode(desktop(64, 64), kHeicQuality);
    ASSERT_TRUE(lost) << lost.error().text();
    EXPECT_FALSE(*lost);
    EXPECT_EQ(helper.pid(), 0);
  }
  EXPECT_EQ(count(capture, kHelperFailed), 2u);
}

TEST_F(HeicHelperTest, AMissingProgramIsNotStarted) {
  const vesk_testing::TempDir dir;
  HeicHelper helper(dir / kHeicHelperName);
  auto none = helper.encode(desktop(16, 16), kHeicQuality);
  ASSERT_FALSE(none);
  EXPECT_NE(none.error().text().find((dir / kHeicHelperName).string()), std::string::npos) << none.error().text();
  EXPECT_EQ(helper.pid(), 0);
}

// The helper's reader, run here on one end of a socket pair.
TEST(HeicHelperServe, EndsCleanlyOnlyBetweenRequests) {
  using heic_wire::bytes_of;
  struct Case {
    const char* name;
    std::vector<std::uint8_t> sent;  // then the socket closes
    bool served;                     // ended without an error
    std::size_t replies;
  };
  auto request = [](std::uint32_t w, std::uint32_t h, std::size_t pixel_bytes) {
    const heic_wire::RequestHead head{w, h, kHeicQuality};
    std::vector<std::uint8_t> out(bytes_of(head).begin(), bytes_of(head).end());
    out.resize(out.size() + pixel_bytes, 0x80);
    return out;
  };
  const Case cases[] = {
      {"nothing", {}, true, 0},
      {"one whole request", request(16, 16, 16 * 16 * 4), true, 1},
      {"an image cut short", request(16, 16, 100), false, 0},
      {"a head cut short", {1, 2, 3}, false, 0},
      {"an image over the limit", request(1u << 14, 1u << 14, 0), false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    vesk_base::UniqueFd ours(fds[0]);
    vesk_base::UniqueFd theirs(fds[1]);
    std::expected<void, vesk_base::IoError> served;
    std::thread helper([&] {
      served = serve_heic_requests(theirs.get());
      theirs.reset();  // as the helper's end closes when it exits
    });
    ASSERT_TRUE(heic_wire::send_all(ours.get(), c.sent));
    ::shutdown(ours.get(), SHUT_WR);
    std::size_t replies = 0;
    for (std::uint8_t status = 0; heic_wire::receive_all(ours.get(), bytes_of(status)).value_or(false);) {
      ASSERT_EQ(status, heic_wire::kWritten);
      std::uint64_t length = 0;
      ASSERT_TRUE(heic_wire::receive_all(ours.get(), bytes_of(length)).value_or(false));
      std::vector<std::uint8_t> heic(length);
      ASSERT_TRUE(heic_wire::receive_all(ours.get(), heic).value_or(false));
      ++replies;
    }
    helper.join();
    EXPECT_EQ(served.has_value(), c.served) << (served ? "" : served.error().text());
    EXPECT_EQ(replies, c.replies);
  }
}

// What x265 keeps of every image it encodes (about 1.2 KB) stays in the helpers, which come and go:
// this process's heap does not grow with the number of images.
TEST_F(HeicHelperTest, TheHeapDoesNotGrowWithTheImagesEncoded) {
  vesk_base::log::Capture capture;
  const CgImage image = desktop(32, 32);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(encode_heic(image, kHeicQuality));  // start-up allocations
  constexpr int kImages = 300;
  const std::size_t before = mallinfo2().uordblks;
  for (int i = 0; i < kImages; ++i) ASSERT_TRUE(encode_heic(image, kHeicQuality));
  const std::size_t after = mallinfo2().uordblks;
  const long long growth = static_cast<long long>(after) - static_cast<long long>(before);
  // Encoding here would add about 360 KB.
  EXPECT_LT(growth, 64 * 1024) << growth / kImages << " bytes an image";
  EXPECT_TRUE(capture.records().empty());
}

}  // namespace
}  // namespace vesk_capture::encode::imp
