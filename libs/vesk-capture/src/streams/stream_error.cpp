// The texts of a stream failure.

#include <fmt/format.h>

#include "vesk_base/enum_table.h"
#include "vesk_capture/stream.h"

namespace vesk_capture::stream::imp {
namespace {

using Kind = StreamError::Kind;

constexpr auto kNames = vesk_base::enum_table<Kind>({
    {Kind::Start, "Start"},
    {Kind::AddOutput, "AddOutput"},
    {Kind::NoDisplay, "NoDisplay"},
});

// Followed by the message, which Start and AddOutput carry.
constexpr auto kTexts = vesk_base::enum_table<Kind>({
    {Kind::Start, "could not start the stream: "},
    {Kind::AddOutput, "could not attach the stream output: "},
    {Kind::NoDisplay, "no SCDisplay matched"},
});

}  // namespace

std::string StreamError::text() const { return std::string(kTexts.text(kind_)) + message_; }

std::string StreamError::debug() const {
  if (kind_ == Kind::NoDisplay) return std::string(kNames.text(kind_));
  return fmt::format("{}({:?})", kNames.text(kind_), message_);
}

}  // namespace vesk_capture::stream::imp
