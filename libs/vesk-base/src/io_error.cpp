/*
 * Builds an IoError from an errno value: the kind is that number and the text is the system's
 * message.
 */
#include "vesk_base/io_error.h"

#include <cstring>

namespace vesk_base {

IoError IoError::from_errno(int err, std::string_view context) {
  std::string text = std::system_category().message(err);
  if (!context.empty()) text = std::string(context) + ": " + text;
  return IoError{static_cast<std::errc>(err), std::move(text)};
}

}  // namespace vesk_base
