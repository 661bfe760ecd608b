#include "vesk_capture/encode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vesk_capture::encode::imp {
namespace {

using stream::imp::CgImage;

// Stand-in encoders that record each attempt and answer with a chosen length (none: failure).
struct Script {
  std::optional<std::size_t> heic_high = {}, heic_low = {}, jpeg = {};
  std::vector<std::string> calls = {};

  Codecs codecs() {
    auto answer = [](std::optional<std::size_t> n, std::uint8_t tag) -> std::optional<std::vector<std::uint8_t>> {
      if (!n) return std::nullopt;
      return std::vector<std::uint8_t>(*n, tag);
    };
    return Codecs{
        [this, answer](const CgImage& img, double q) {
          calls.push_back("heic " + std::to_string(q).substr(0, 4) + " " + std::to_string(img.width) + "x" +
                          std::to_string(img.height));
          return q == kHeicQuality ? answer(heic_high, 1) : answer(heic_low, 2);
        },
        [this, answer](const CgImage& img, double q) {
          calls.push_back("jpeg " + std::to_string(q).substr(0, 4) + " " + std::to_string(img.width) + "x" +
                          std::to_string(img.height));
          return answer(jpeg, 3);
        },
    };
  }
};

CgImage screen(std::uint32_t w, std::uint32_t h) {
  return CgImage{w, h, 4 * std::size_t{w}, std::vector<std::uint8_t>(4 * std::size_t{w} * h, 180)};
}

constexpr std::size_t kBudget = 1000;

TEST(EncodeLadder, HeicAtTheHigherQualityWhenItFits) {
  Script s{.heic_high = kBudget, .heic_low = 10, .jpeg = 10};
  auto out = encode_frame(screen(3024, 1964), 3024, 1964, 2000, kBudget, s.codecs());
  ASSERT_TRUE(out);
  EXPECT_EQ(out->bytes, std::vector<std::uint8_t>(kBudget, 1));
  EXPECT_EQ(out->width, 2000u);
  EXPECT_EQ(out->height, 1299u);
  EXPECT_FALSE(out->jpeg);
  EXPECT_EQ(s.calls, (std::vector<std::string>{"heic 0.62 2000x1299"}));
}

TEST(EncodeLadder, OneByteOverTheBudgetFallsToTheLowerQualityEvenIfThatIsOverToo) {
  Script s{.heic_high = kBudget + 1, .heic_low = kBudget + 500, .jpeg = 10};
  auto out = encode_frame(screen(1000, 500), 1000, 500, 2000, kBudget, s.codecs());
  ASSERT_TRUE(out);
  EXPECT_EQ(out->bytes, std::vector<std::uint8_t>(kBudget + 500, 2));
  EXPECT_FALSE(out->jpeg);
  EXPECT_EQ(out->width, 1000u);
  EXPECT_EQ(out->height, 500u);
  EXPECT_EQ(s.calls, (std::vector<std::string>{"heic 0.62 1000x500", "heic 0.42 1000x500"}));
}

TEST(EncodeLadder, JpegOnlyWhenHeicCannotBeWritten) {
  {
    Script s{.heic_high = std::nullopt, .heic_low = 40, .jpeg = 10};
    auto out = encode_frame(screen(64, 64), 64, 64, 2000, kBudget, s.codecs());
    ASSERT_TRUE(out);
    EXPECT_FALSE(out->jpeg);  // the failed first attempt goes on to the lower HEIC quality
    EXPECT_EQ(out->bytes.size(), 40u);
  }
  {
    Script s{.heic_high = std::nullopt, .heic_low = std::nullopt, .jpeg = 10};
    auto out = encode_frame(screen(64, 64), 64, 64, 2000, kBudget, s.codecs());
    ASSERT_TRUE(out);
    EXPECT_TRUE(out->jpeg);
    EXPECT_EQ(out->bytes, std::vector<std::uint8_t>(10, 3));
    EXPECT_EQ(s.calls, (std::vector<std::string>{"heic 0.62 64x64", "heic 0.42 64x64", "jpeg 0.62 64x64"}));
  }
  {
    Script s{.heic_high = 5000, .heic_low = std::nullopt, .jpeg = 10};  // too big, then failed
    auto out = encode_frame(screen(64, 64), 64, 64, 2000, kBudget, s.codecs());
    ASSERT_TRUE(out);
    EXPECT_TRUE(out->jpeg);
  }
}

TEST(EncodeLadder, NothingWhenEveryAttemptFailsOrTheImageIsUnreadable) {
  Script s{};
  EXPECT_FALSE(encode_frame(screen(64, 64), 64, 64, 2000, kBudget, s.codecs()));
  EXPECT_EQ(s.calls.size(), 3u);

  Script fine{.heic_high = 1, .heic_low = 1, .jpeg = 1};
  EXPECT_FALSE(encode_frame(CgImage{}, 0, 0, 2000, kBudget, fine.codecs()));
  EXPECT_TRUE(fine.calls.empty());
}

}  // namespace
}  // namespace vesk_capture::encode::imp
