// HEIC for the process: through its one helper, or here when no helper can be started.

#include <atomic>

#include "vesk_base/guarded.h"
#include "vesk_base/log.h"
#include "vesk_capture/encode.h"
#include "vesk_capture/encode_heic_helper.h"

namespace vesk_capture::encode::imp {

std::optional<std::vector<std::uint8_t>> encode_heic(const stream::imp::CgImage& image, double quality) {
  // Guards the process's helper: one request at a time on its socket, so a caller waits while
  // another one's image is encoded.
  static vesk_base::Guarded<HeicHelper> helper(heic_helper_beside_executable());
  if (auto held = helper.lock()) {
    auto encoded = (*held)->encode(image, quality);
    if (encoded) return std::move(*encoded);
    // A build or installation without the helper still writes HEIC, at the price of x265's leak.
    static std::atomic<bool> warned{false};
    if (!warned.exchange(true)) {
      vesk_base::log::warn("HEIC encoder helper not started; encoding in this process",
                           {{"error", encoded.error().text()}});
    }
  }
  return encode_heic_in_process(image, quality);
}

}  // namespace vesk_capture::encode::imp
