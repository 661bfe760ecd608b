#pragma once
// One application window as the window list shows it, and where windows lie on a display.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vesk_capture/displays.h"

namespace vesk_capture::windows {

// Data the window list could not give for a window.
enum class Unavailable {
  Title,     // the window has no title
  BundleId,  // no application identifier could be found for the window
};

// Stacking layers: ordinary windows are 0, as the topmost-window rule expects.
inline constexpr std::int32_t kLayerNormal = 0;
inline constexpr std::int32_t kLayerDock = 20;
inline constexpr std::int32_t kLayerPopup = 101;

struct WindowInfo {
  std::uint32_t number = 0;  // the X window id
  std::int32_t owner_pid = 0;
  std::int32_t layer = kLayerNormal;
  std::optional<std::string> owner_name{};
  std::optional<std::string> title{};
  std::optional<std::string> bundle_id{};
  displays::Rect bounds{};
  double alpha = 1.0;
  std::size_t order = 0;  // position in the window list, 0 = frontmost, counting left-out entries
  std::vector<Unavailable> unavailable{};  // Title before BundleId
};

// Area of the intersection of two rectangles; 0 when they do not meet.
double overlap_area(const displays::Rect& a, const displays::Rect& b);

// The windows visible on the display (alpha above 0.01, overlapping it), front to back.
std::vector<const WindowInfo*> windows_on(const displays::Rect& display, std::span<const WindowInfo> windows);

// The frontmost ordinary window (layer 0) on the display that is not excluded and covers at least
// 2% of it; none when there is no such window.
const WindowInfo* topmost_on(const displays::Rect& display, std::span<const WindowInfo> windows,
                             const std::function<bool(const WindowInfo&)>& excluded);

}  // namespace vesk_capture::windows
