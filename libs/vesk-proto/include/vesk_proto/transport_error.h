#pragma once
// A failure of the control socket's transport: binding, connecting, sending or receiving a line.

#include <expected>
#include <string>
#include <string_view>
#include <system_error>

namespace vesk_server {

struct TransportError {
  enum class Kind {
    os,              // an operating-system error; `code` holds it
    not_found,       // something needed is not there (HOME)
    invalid_input,   // an argument that cannot be used (a path, a zero time-out)
    unexpected_eof,  // the other side closed before a whole reply arrived
    invalid_data,    // what arrived is not a readable reply
  };

  Kind kind = Kind::os;
  std::errc code{};
  std::string message;

  const std::string& text() const { return message; }

  static TransportError from_errno(int err, std::string_view context = {});
  static TransportError of(Kind kind, std::string message);
};

template <class T>
using TransportResult = std::expected<T, TransportError>;

}  // namespace vesk_server
