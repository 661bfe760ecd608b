// JPEG at the highest quality that fits the byte budget, found in a few attempts.

#include <algorithm>
#include <cassert>
#include <cmath>
#include <utility>

#include "vesk_base/guarded.h"
#include "vesk_capture/encode.h"

namespace vesk_capture::encode::imp {

namespace {

// JPEG sizes of screens grow about in proportion to (this + quality) between the floor and
// kJpegQuality: the model behind the first correction when a quality does not fit.
constexpr double kSizeOffset = 0.375;
// Aim a little under the budget, so that a guess from the model fits.
constexpr double kAim = 0.97;
// A frame that fits below this share of the budget lets the next one start higher, by kRaise.
constexpr double kRoomToSpare = 0.80;
constexpr double kRaise = 0.05;
// Qualities closer than this are the same attempt.
constexpr double kQualityStep = 0.01;

double clamp_quality(double q) { return std::clamp(q, kJpegFloorQuality, kJpegQuality); }

}  // namespace

void JpegQualityGuess::learn(double chosen, bool room_to_spare) noexcept {
  start_ = clamp_quality(room_to_spare ? chosen + kRaise : chosen);
}

std::optional<Encoded> encode_within_budget(const stream::imp::CgImage& image, std::uint32_t width,
                                            std::uint32_t height, std::uint32_t max_side,
                                            std::size_t byte_budget, JpegQualityGuess& guess,
                                            const Codecs& codecs) {
  const auto [tw, th] = target_size(width, height, max_side);
  const auto scaled = scale_image(image, tw, th);
  if (!scaled) return std::nullopt;

  // The best attempt that fits (highest quality), the smallest one that does not, and the one
  // before the last, for the slope between two sizes.
  struct Attempt {
    double quality;
    std::vector<std::uint8_t> bytes;
    double size() const { return static_cast<double>(bytes.size()); }
  };
  std::optional<Attempt> fits, over;
  std::optional<std::pair<double, double>> earlier;  // quality and size of the attempt before
  const double budget = static_cast<double>(byte_budget);
  const double aim = kAim * budget;
  double q = clamp_quality(guess.start());
  for (int attempt = 0; codecs.jpeg && attempt < kJpegAttempts; ++attempt) {
    auto bytes = codecs.jpeg(*scaled, q);
    if (!bytes) break;
    const double size = static_cast<double>(bytes->size());
    if (bytes->size() <= byte_budget) {
      if (!fits || q > fits->quality) fits = Attempt{q, std::move(*bytes)};
    } else if (!over || q < over->quality) {
      over = Attempt{q, std::move(*bytes)};
    }
    // Where the budget lies: on the line through this attempt and the one before when sizes grow
    // between them, else on the size model through this attempt alone.
    double slope = size / (kSizeOffset + q);
    if (earlier && std::abs(q - earlier->first) >= kQualityStep && (size - earlier->second) / (q - earlier->first) > 0)
      slope = (size - earlier->second) / (q - earlier->first);
    earlier = std::pair{q, size};
    double next = q + (aim - size) / slope;
    if (fits && over) {
      // Bracketed: stay strictly between the best fit and the smallest miss.
      next = std::clamp(next, fits->quality + kQualityStep, over->quality - kQualityStep);
      if (over->quality - fits->quality < 2 * kQualityStep) break;  // nothing between them worth trying
    } else if (over) {
      if (over->quality <= kJpegFloorQuality) break;  // the floor does not fit: it stands
      // The last attempt goes to the floor, so that whatever fits there is found.
      next = attempt + 2 >= kJpegAttempts ? kJpegFloorQuality : clamp_quality(std::min(next, q - kQualityStep));
    } else {
      assert(fits);
      if (fits->quality >= kJpegQuality || size >= kRoomToSpare * budget) break;
      next = clamp_quality(std::max(next, q + kQualityStep));
    }
    q = next;
  }

  if (fits || over) {
    Attempt& chosen = fits ? *fits : *over;
    guess.learn(chosen.quality, fits && fits->size() < kRoomToSpare * budget);
    return Encoded{std::move(chosen.bytes), tw, th, true};
  }
  // JPEG cannot be written at all: the HEIC ladder.
  return encode_frame(*scaled, tw, th, std::max(tw, th), byte_budget, codecs);
}

std::optional<Encoded> encode_kept_frame(const stream::imp::CgImage& image, std::uint32_t width,
                                         std::uint32_t height, std::uint32_t max_side,
                                         std::size_t byte_budget) {
  // Guards the process's quality guess: frames of every display learn from one another. Held only
  // to read and to write it back, never while encoding.
  static vesk_base::Guarded<JpegQualityGuess> process_guess{JpegQualityGuess{}};
  JpegQualityGuess guess;
  if (auto held = process_guess.lock()) guess = **held;
  auto encoded = encode_within_budget(image, width, height, max_side, byte_budget, guess);
  if (auto held = process_guess.lock()) **held = guess;
  return encoded;
}

}  // namespace vesk_capture::encode::imp
