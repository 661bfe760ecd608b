// The texts of a display enumeration failure.

#include <fmt/format.h>

#include "vesk_base/enum_table.h"
#include "vesk_capture/displays.h"

namespace vesk_capture::displays {
namespace {

using Kind = EnumError::Kind;

constexpr auto kNames = vesk_base::enum_table<Kind>({
    {Kind::NoPermission, "NoPermission"},
    {Kind::Failed, "Failed"},
    {Kind::TimedOut, "TimedOut"},
    {Kind::Unsupported, "Unsupported"},
});

// Followed by the message, which only Failed carries.
constexpr auto kTexts = vesk_base::enum_table<Kind>({
    {Kind::NoPermission, "screen-recording permission is not granted"},
    {Kind::Failed, "ScreenCaptureKit: "},
    {Kind::TimedOut, "ScreenCaptureKit did not respond"},
    {Kind::Unsupported, "unsupported platform"},
});

}  // namespace

std::string EnumError::text() const { return std::string(kTexts.text(kind_)) + message_; }

std::string EnumError::debug() const {
  if (kind_ == Kind::Failed) return fmt::format("{}({:?})", kNames.text(kind_), message_);
  return std::string(kNames.text(kind_));
}

}  // namespace vesk_capture::displays
