#pragma once
// The tests that say which windows must be left out of the capture. The daemon builds them from
// its current privacy rules; the capture layer only asks them. A true answer excludes the window.

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "vesk_capture/windows.h"
#include "vesk_store/blocklist.h"

namespace vesk_capture::exclusion {

// Asked when capture starts, with the window's application identifier (none: no application).
using BundleTest = std::function<bool(std::optional<std::string_view> bundle_id)>;
// Asked per frame, and for the topmost window, with the whole window.
using WindowTest = std::function<bool(const windows::WindowInfo& window)>;

// Excludes a window whose identifier alone the rules do not allow.
BundleTest bundle_test(std::shared_ptr<const vesk_store::blocklist::Blocklist> rules);

// Excludes a window the rules do not allow by its identifier, application name or title; missing
// title or identifier count as unreadable for the rules of that kind.
WindowTest window_test(std::shared_ptr<const vesk_store::blocklist::Blocklist> rules);

// The rules' answer for the window showing `url` (none: no document): the index of the skip reason
// that keeps it out, or vesk_store::archive::skip_allowed. Unreadable inputs count as window_test's.
std::uint8_t decide_window(const vesk_store::blocklist::Blocklist& rules, const windows::WindowInfo& window,
                           std::optional<std::string_view> url);

}  // namespace vesk_capture::exclusion
