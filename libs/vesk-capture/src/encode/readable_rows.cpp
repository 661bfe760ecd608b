// The check every encoder makes before it reads an image's pixels.

#include "vesk_capture/encode.h"

namespace vesk_capture::encode::imp {

bool has_readable_rows(const stream::imp::CgImage& image) {
  return image.width != 0 && image.height != 0 && image.bytes_per_row >= std::size_t{4} * image.width &&
         image.bgra.size() / image.height >= image.bytes_per_row;
}

}  // namespace vesk_capture::encode::imp
