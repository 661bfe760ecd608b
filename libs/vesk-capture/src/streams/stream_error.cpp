#include <fmt/format.h>

#include "vesk_capture/stream.h"

namespace vesk_capture::stream::imp {

std::string StreamError::text() const {
  switch (kind_) {
    case Kind::Start: return "could not start the stream: " + message_;
    case Kind::AddOutput: return "could not attach the stream output: " + message_;
    case Kind::NoDisplay: return "no SCDisplay matched";
  }
  return {};
}

std::string StreamError::debug() const {
  switch (kind_) {
    case Kind::Start: return fmt::format("Start({:?})", message_);
    case Kind::AddOutput: return fmt::format("AddOutput({:?})", message_);
    case Kind::NoDisplay: return "NoDisplay";
  }
  return {};
}

}  // namespace vesk_capture::stream::imp
