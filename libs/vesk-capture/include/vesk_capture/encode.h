#pragma once
// Encoding of kept frames: scale down to a bounded size, then HEIC at a quality that fits the byte
// budget, falling back to a lower HEIC quality and, when HEIC cannot be written at all, to JPEG.

#include "vesk_capture/frame_image.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace vesk_capture::encode {

// What the daemon's frame pipeline asks for: longest side and byte budget of a stored image.
inline constexpr std::uint32_t kFrameMaxSide = 2000;
inline constexpr std::size_t kFrameByteBudget = 122880;  // 120 KiB

struct Encoded {
  std::vector<std::uint8_t> bytes;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool jpeg = false;  // false: HEIC
};

namespace imp {

inline constexpr double kHeicQuality = 0.62;
inline constexpr double kHeicFallbackQuality = 0.42;
inline constexpr double kJpegQuality = 0.62;

// The size a width × height image is drawn at so that its longest side is at most `max_side`:
// scaled by max_side ÷ longest, rounded half away from zero, each side at least 1.
std::pair<std::uint32_t, std::uint32_t> target_size(std::uint32_t width, std::uint32_t height,
                                                    std::uint32_t max_side);

// Whether the image has pixels, rows of at least four bytes a pixel and a buffer that holds every
// row: what each encoder checks before it reads.
bool has_readable_rows(const stream::imp::CgImage& image);

// Area-averaging resample of the whole image into target_width × target_height; none for an empty
// image, a zero target or rows too short for the width.
std::optional<stream::imp::CgImage> scale_image(const stream::imp::CgImage& image,
                                                std::uint32_t target_width,
                                                std::uint32_t target_height);

// One still-image encoder: the image at a quality from 0 to 1, or none when it cannot be written.
using Codec = std::function<std::optional<std::vector<std::uint8_t>>(const stream::imp::CgImage&,
                                                                     double quality)>;

// HEIC written by the process's HEIC encoder helper (encode_heic_helper.h), so that what x265 leaks
// with every image stays out of this process; written here instead when no helper can be started.
std::optional<std::vector<std::uint8_t>> encode_heic(const stream::imp::CgImage& image,
                                                     double quality);
// HEIC written by libheif and x265 in this process: what the helper runs.
std::optional<std::vector<std::uint8_t>> encode_heic_in_process(const stream::imp::CgImage& image,
                                                                double quality);
std::optional<std::vector<std::uint8_t>> encode_jpeg(const stream::imp::CgImage& image,
                                                     double quality);

struct Codecs {
  Codec heic = encode_heic;
  Codec jpeg = encode_jpeg;
};

// The HEIC ladder: HEIC at kHeicQuality when it fits the budget, else at kHeicFallbackQuality
// whatever its length, JPEG at kJpegQuality only when HEIC cannot be written. `width` and `height`
// are the image's pixel size as the caller knows it; the target size follows from them. None when
// scaling fails or no format could be written.
std::optional<Encoded> encode_frame(const stream::imp::CgImage& image, std::uint32_t width,
                                    std::uint32_t height, std::uint32_t max_side,
                                    std::size_t byte_budget, const Codecs& codecs = {});

// JPEG qualities tried to fit the budget: never above kJpegQuality, never below this.
inline constexpr double kJpegFloorQuality = 0.20;
// Most JPEG attempts for one frame.
inline constexpr int kJpegAttempts = 4;

// Where the next frame's JPEG quality starts: the quality the last frame fitted the budget at,
// raised a little after each frame that fitted with room to spare. Screens change little from one
// kept frame to the next, so most frames fit at the first attempt.
class JpegQualityGuess {
 public:
  double start() const noexcept { return start_; }
  // What the last frame ended with: the quality chosen and whether it fitted with room to spare.
  void learn(double chosen, bool room_to_spare) noexcept;

 private:
  double start_ = kJpegQuality;
};

// Encoding of a kept frame within the byte budget at a small, bounded cost: JPEG at the highest
// quality (from the guess, at most kJpegAttempts tries) that fits the budget, or at the floor
// quality whatever its length; the HEIC ladder (encode_frame) only when JPEG cannot be written.
// HEIC in software costs tens of times JPEG's CPU for each frame, which a recorder that runs all
// day cannot spend. None when scaling fails or no format could be written.
std::optional<Encoded> encode_within_budget(const stream::imp::CgImage& image, std::uint32_t width,
                                            std::uint32_t height, std::uint32_t max_side,
                                            std::size_t byte_budget, JpegQualityGuess& guess,
                                            const Codecs& codecs = {});

// The same with the process's own guess, for the daemon's frame pipeline: one guess for the
// process, shared by its displays (and guarded, so that frames may come from several threads).
std::optional<Encoded> encode_kept_frame(const stream::imp::CgImage& image, std::uint32_t width,
                                         std::uint32_t height, std::uint32_t max_side,
                                         std::size_t byte_budget);

}  // namespace imp
}  // namespace vesk_capture::encode
