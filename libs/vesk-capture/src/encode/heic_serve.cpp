// The HEIC helper's side of its socket: requests in, HEIC files out, until the socket closes.

#include <cerrno>
#include <utility>

#include "vesk_capture/encode_heic_wire.h"
#include "vesk_base/try.h"
#include "vesk_capture/encode.h"
#include "vesk_capture/encode_heic_helper.h"

namespace vesk_capture::encode::imp {

std::expected<void, vesk_base::IoError> serve_heic_requests(int fd) {
  for (;;) {
    heic_wire::RequestHead head;
    if (!VESK_TRY(heic_wire::receive_all(fd, heic_wire::bytes_of(head)))) return {};
    const std::uint64_t pixels = std::uint64_t{head.width} * head.height;
    if (pixels > kHeicMaxPixels) {
      return std::unexpected(vesk_base::IoError::from_errno(EMSGSIZE, "HEIC helper request"));
    }
    stream::imp::CgImage image{head.width, head.height, std::size_t{4} * head.width,
                               std::vector<std::uint8_t>(pixels * 4)};
    if (!VESK_TRY(heic_wire::receive_all(fd, image.bgra))) {
      return std::unexpected(vesk_base::IoError::from_errno(ECONNRESET, "HEIC helper request"));
    }

    const auto heic = encode_heic_in_process(image, head.quality);
    if (!heic) {
      VESK_TRY(heic_wire::send_all(fd, heic_wire::bytes_of(heic_wire::kNotWritten)));
      continue;
    }
    const std::uint64_t length = heic->size();
    VESK_TRY(heic_wire::send_all(fd, heic_wire::bytes_of(heic_wire::kWritten)));
    VESK_TRY(heic_wire::send_all(fd, heic_wire::bytes_of(length)));
    VESK_TRY(heic_wire::send_all(fd, *heic));
  }
}

}  // namespace vesk_capture::encode::imp
