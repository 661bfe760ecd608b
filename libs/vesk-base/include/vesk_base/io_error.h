#pragma once
// A platform I/O error: its kind and its displayed text.

#include <string>
#include <string_view>
#include <system_error>

namespace vesk_base {

struct IoError {
  std::errc kind{};
  std::string message;

  const std::string& text() const { return message; }

  // From an errno value, with an optional context (a path) put in front of the system's text.
  static IoError from_errno(int err, std::string_view context = {});
};

}  // namespace vesk_base
