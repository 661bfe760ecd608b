// Real encoders: every image written decodes back at the size it claims, in roughly its colours.

#include "vesk_capture/encode.h"

#include <libheif/heif.h>
#include <turbojpeg.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "encode_images.h"

namespace vesk_capture::encode::imp {
namespace {

using stream::imp::CgImage;
using test_images::desktop;

struct HeifInfo {
  int width = 0, height = 0;
  std::uint8_t r = 0, g = 0, b = 0;  // the decoded pixel at the centre of the top-left quarter
};

std::optional<HeifInfo> decode_heif(const std::vector<std::uint8_t>& bytes) {
  std::unique_ptr<heif_context, decltype(&heif_context_free)> ctx(heif_context_alloc(), heif_context_free);
  if (heif_context_read_from_memory_without_copy(ctx.get(), bytes.data(), bytes.size(), nullptr).code)
    return std::nullopt;
  heif_image_handle* raw_handle = nullptr;
  if (heif_context_get_primary_image_handle(ctx.get(), &raw_handle).code) return std::nullopt;
  std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)> handle(raw_handle,
                                                                                   heif_image_handle_release);
  heif_image* raw_img = nullptr;
  if (heif_decode_image(handle.get(), &raw_img, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr).code)
    return std::nullopt;
  std::unique_ptr<heif_image, decltype(&heif_image_release)> img(raw_img, heif_image_release);
  HeifInfo info{heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get())};
  int stride = 0;
  const std::uint8_t* plane = heif_image_get_plane_readonly(img.get(), heif_channel_interleaved, &stride);
  if (!plane) return std::nullopt;
  const std::uint8_t* p = plane + (info.height / 8) * stride + 3 * (info.width / 8);
  info.r = p[0], info.g = p[1], info.b = p[2];
  return info;
}

bool near(int a, int b) { return std::abs(a - b) <= 24; }

class EncodeRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!heif_have_encoder_for_format(heif_compression_HEVC) || !heif_have_decoder_for_format(heif_compression_HEVC))
      GTEST_SKIP() << "libheif without an HEVC encoder and decoder";
  }
};

TEST_F(EncodeRoundTrip, LargeScreenBecomesAnHeicOfTheScaledSize) {
  const CgImage img = desktop(3024, 1964);
  auto out = encode_frame(img, 3024, 1964, kFrameMaxSide, kFrameByteBudget);
  ASSERT_TRUE(out);
  EXPECT_FALSE(out->jpeg);
  EXPECT_EQ(out->width, 2000u);
  EXPECT_EQ(out->height, 1299u);
  ASSERT_GT(out->bytes.size(), 12u);
  EXPECT_EQ(std::string(out->bytes.begin() + 4, out->bytes.begin() + 12), "ftypheic");
  auto info = decode_heif(out->bytes);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->width, 2000);
  EXPECT_EQ(info->height, 1299);
  EXPECT_TRUE(near(info->r, 230) && near(info->g, 20) && near(info->b, 20))
      << int(info->r) << "," << int(info->g) << "," << int(info->b);
}

TEST_F(EncodeRoundTrip, OddAndTinySizesKeepTheirSize) {
  for (auto [w, h] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1, 1}, {3, 5}, {17, 9}, {999, 333}}) {
    auto bytes = encode_heic(desktop(w, h), kHeicQuality);
    ASSERT_TRUE(bytes) << w << "x" << h;
    auto info = decode_heif(*bytes);
    ASSERT_TRUE(info) << w << "x" << h;
    EXPECT_EQ(info->width, static_cast<int>(w));
    EXPECT_EQ(info->height, static_cast<int>(h));
  }
}

TEST_F(EncodeRoundTrip, OverBudgetTakesTheLowerQualityResult) {
  const CgImage img = desktop(1280, 800, 3);
  auto high = encode_heic(img, kHeicQuality);
  auto low = encode_heic(img, kHeicFallbackQuality);
  ASSERT_TRUE(high && low);
  EXPECT_LT(low->size(), high->size());

  auto fits = encode_frame(img, 1280, 800, kFrameMaxSide, high->size());
  ASSERT_TRUE(fits);
  EXPECT_EQ(fits->bytes.size(), high->size());

  auto over = encode_frame(img, 1280, 800, kFrameMaxSide, high->size() - 1);
  ASSERT_TRUE(over);
  EXPECT_FALSE(over->jpeg);
  EXPECT_EQ(over->bytes.size(), low->size());
  auto info = decode_heif(over->bytes);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->width, 1280);
  EXPECT_EQ(info->height, 800);
}

TEST(EncodeJpeg, DecodesBackAtItsSizeAndColours) {
  const CgImage img = desktop(2560, 1440);
  auto out = encode_frame(img, 2560, 1440, kFrameMaxSide, kFrameByteBudget, Codecs{.heic = nullptr});
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->jpeg);
  EXPECT_EQ(out->width, 2000u);
  EXPECT_EQ(out->height, 1125u);

  std::unique_ptr<void, decltype(&tjDestroy)> dec(tjInitDecompress(), tjDestroy);
  ASSERT_TRUE(dec);
  int w = 0, h = 0, subsamp = 0, colorspace = 0;
  ASSERT_EQ(tjDecompressHeader3(dec.get(), out->bytes.data(), out->bytes.size(), &w, &h, &subsamp, &colorspace), 0);
  EXPECT_EQ(w, 2000);
  EXPECT_EQ(h, 1125);
  std::vector<std::uint8_t> rgb(std::size_t{3} * w * h);
  ASSERT_EQ(tjDecompress2(dec.get(), out->bytes.data(), out->bytes.size(), rgb.data(), w, 3 * w, h, TJPF_RGB, 0), 0);
  const std::uint8_t* p = &rgb[(static_cast<std::size_t>(h / 8) * w + w / 8) * 3];
  EXPECT_TRUE(near(p[0], 230) && near(p[1], 20) && near(p[2], 20)) << int(p[0]) << "," << int(p[1]) << "," << int(p[2]);
}

}  // namespace
}  // namespace vesk_capture::encode::imp
