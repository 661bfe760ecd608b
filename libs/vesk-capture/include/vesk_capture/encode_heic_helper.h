#pragma once
// HEIC encoding in a helper process, and the helper's own side of it.
//
// x265 (3.5, as Debian 12 ships it) never frees one parameter block of about 1.2 KB that it
// allocates each time an encoder opens, and libheif opens an encoder for every image it writes;
// nothing in either API avoids it. A daemon that encodes for weeks would grow without bound, so the
// images go to a helper program that runs the same libheif code, and each helper is replaced after
// a fixed number of images: what x265 keeps goes away with it. A crash inside the codec takes the
// helper down, not the daemon.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <vector>

#include "vesk_base/io_error.h"
#include "vesk_base/unique_fd.h"
#include "vesk_capture/frame_image.h"

namespace vesk_capture::encode::imp {

// The helper program's file name: it is installed beside the programs that encode.
inline constexpr const char* kHeicHelperName = "vesk-heic-encoder";

// Images one helper writes before it is replaced: x265 keeps at most about 300 KB in it.
inline constexpr std::size_t kHeicImagesPerHelper = 256;

// The largest image the helper takes, 2^27 pixels (512 MiB of BGRA): x265 3.5 does not check
// picture sizes itself and crashes on much larger ones.
inline constexpr std::uint64_t kHeicMaxPixels = std::uint64_t{1} << 27;

// `kHeicHelperName` in the folder of the running program; empty when that folder cannot be read.
std::filesystem::path heic_helper_beside_executable();

// One helper process at a time, started on first use, talked to over a socket, replaced after
// `images_per_helper` images or as soon as it fails. Not synchronised: its owner serialises calls.
class HeicHelper {
 public:
  explicit HeicHelper(std::filesystem::path program, std::size_t images_per_helper = kHeicImagesPerHelper);
  HeicHelper(const HeicHelper&) = delete;
  HeicHelper& operator=(const HeicHelper&) = delete;
  // Closes the socket, which ends the helper, and reaps it.
  ~HeicHelper();

  // The image as HEIC at `quality` (0 to 1), byte for byte what encode_heic_in_process writes; none
  // when it cannot be written (an unreadable or oversized image, a codec failure, or a helper that
  // died or broke off: that one is replaced on the next call). An error only when no helper could be
  // started.
  std::expected<std::optional<std::vector<std::uint8_t>>, vesk_base::IoError> encode(
      const stream::imp::CgImage& image, double quality);

  // The running helper's process id; 0 when none runs.
  pid_t pid() const noexcept { return pid_; }

 private:
  std::expected<void, vesk_base::IoError> start();
  std::expected<std::optional<std::vector<std::uint8_t>>, vesk_base::IoError> exchange(
      const stream::imp::CgImage& image, double quality);
  // Ends the helper: closes the socket and reaps it, killed first when it may be busy.
  void stop(bool kill_first);

  std::filesystem::path program_;
  std::size_t images_per_helper_;
  pid_t pid_ = 0;
  vesk_base::UniqueFd socket_;
  std::size_t images_ = 0;  // written by the running helper
};

// The helper's side: answers the requests that arrive on `fd` with encode_heic_in_process until the
// other end closes it (a success). A request it cannot read, or an image larger than
// kHeicMaxPixels, ends the exchange with an error.
std::expected<void, vesk_base::IoError> serve_heic_requests(int fd);

}  // namespace vesk_capture::encode::imp
