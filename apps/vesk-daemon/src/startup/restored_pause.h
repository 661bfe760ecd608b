// A capture pause that the last run left in the configuration.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vesk_daemon {

// The line that announces a pause still in force ("capture is paused (indefinitely) — restored
// from the last session", or "... until {stored text} — ..."); none for no pause, "off", a time
// already past, or anything else.
std::optional<std::string> restored_pause_line(std::optional<std::string_view> stored, std::int64_t now_ms);

}  // namespace vesk_daemon
