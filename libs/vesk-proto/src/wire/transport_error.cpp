/*
 * Builds transport errors. from_errno uses the system message for an errno, prefixed with
 * "context: " when a context is given, and sets kind os. `of` takes a kind and message directly
 * and leaves the errc empty.
 */
#include "vesk_proto/transport_error.h"

#include <utility>

namespace vesk_server {

TransportError TransportError::from_errno(int err, std::string_view context) {
  std::string text = std::system_category().message(err);
  if (!context.empty()) text = std::string(context) + ": " + text;
  return TransportError{Kind::os, static_cast<std::errc>(err), std::move(text)};
}

TransportError TransportError::of(Kind kind, std::string message) {
  return TransportError{kind, std::errc{}, std::move(message)};
}

}  // namespace vesk_server
