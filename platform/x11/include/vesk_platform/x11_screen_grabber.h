#pragma once
// Grabs one area of the X screen as BGRA pixels (through shared memory where the server offers
// it) and says which parts of it changed since the previous grab (XDamage).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vesk_platform/x11_rect.h"

namespace vesk_platform::x11 {

struct Grab {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::size_t bytes_per_row = 0;
  std::vector<std::uint8_t> bgra;  // B, G, R, A per pixel; alpha is always 255
};

// How a grab moves the pixels: through a shared-memory segment of at most `segment_bytes`, band by
// band when the area is larger (a smaller segment when the system refuses that one), else (no
// shared memory) by copies over the connection of at most `copy_bytes` each. Bands keep the cost in
// proportion to the pixels: a segment that stays in the cache is copied out faster, and the server
// sends one huge copy far more slowly than several small ones. The defaults are what the capture
// streams use; other values are for tests and measurements.
struct GrabPath {
  bool shared_memory = true;
  std::size_t segment_bytes = std::size_t{4} << 20;
  std::size_t copy_bytes = std::size_t{1} << 20;
};

class ScreenGrabber {
 public:
  // Opens its own connection to the display named (empty: $DISPLAY): one grabber serves one
  // thread. The error text says what failed.
  static std::expected<std::unique_ptr<ScreenGrabber>, std::string> open(const std::string& display_name,
                                                                         PixelRect area, GrabPath path = {});
  ~ScreenGrabber();
  ScreenGrabber(const ScreenGrabber&) = delete;
  ScreenGrabber& operator=(const ScreenGrabber&) = delete;

  std::expected<Grab, std::string> grab();

  // What changed in the area since the previous call, relative to the area and clipped to it;
  // none when the server cannot say (no XDamage, or the first call): then all of it may have.
  // Taken before a grab, so that a change during the grab shows in the next call too.
  std::optional<std::vector<PixelRect>> damage();

  // Where the given windows are shown now, relative to the area: the rectangle of the top-level
  // window holding each (so a window manager's frame and title bar are included). Windows that are
  // gone or not shown give nothing.
  std::vector<PixelRect> window_rects(std::span<const std::uint32_t> windows);

  bool broken() const;
  PixelRect area() const;

 private:
  struct State;
  explicit ScreenGrabber(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace vesk_platform::x11
