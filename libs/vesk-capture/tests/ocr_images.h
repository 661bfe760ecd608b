#pragma once
// Pictures for the recognition tests: lines of text drawn with Leptonica's built-in bitmap font.

#include <leptonica/allheaders.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vesk_capture/frame_image.h"

namespace vesk_capture::ocr::test_images {

using stream::imp::CgImage;

struct PixFree {
  void operator()(PIX* pix) const { pixDestroy(&pix); }
};
struct BmfFree {
  void operator()(L_BMF* bmf) const { bmfDestroy(&bmf); }
};

struct TextAt {
  std::string text;
  int x;         // left edge, pixels
  int baseline;  // pixels from the top
  int font_size = 20;  // Leptonica's largest: about 80 pixels a line
};

// Black text on white, as BGRA.
inline CgImage render(int width, int height, const std::vector<TextAt>& texts) {
  std::unique_ptr<PIX, PixFree> pix(pixCreate(width, height, 8));
  pixSetAll(pix.get());
  for (const auto& t : texts) {
    std::unique_ptr<L_BMF, BmfFree> bmf(bmfCreate(nullptr, t.font_size));
    l_int32 drawn = 0, overflow = 0;
    pixSetTextline(pix.get(), bmf.get(), t.text.c_str(), 0, t.x, t.baseline, &drawn, &overflow);
  }
  CgImage image{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                static_cast<std::size_t>(width) * 4, std::vector<std::uint8_t>(std::size_t(width) * height * 4)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      l_uint32 v = 255;
      pixGetPixel(pix.get(), x, y, &v);
      std::uint8_t* px = image.bgra.data() + (std::size_t(y) * width + x) * 4;
      px[0] = px[1] = px[2] = static_cast<std::uint8_t>(v);
      px[3] = 255;
    }
  }
  return image;
}

}  // namespace vesk_capture::ocr::test_images
