#pragma once
// One blocking HTTP POST, as every hosted client makes it: the caller's headers and body, a
// whole-request time-out, no redirect followed, certificates checked, a bound on the reply body,
// and the outcome as a value. Nothing is logged, so a key in a header never reaches a log.
//
// Plain http is refused except to a loopback address (a model server on this machine, the fake
// servers of tests): a key never crosses a network in the clear.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk_http {

struct Header {
  std::string name;
  std::string value;

  friend bool operator==(const Header&, const Header&) = default;
};

struct Request {
  std::string url;
  std::vector<Header> headers;  // sent in this order, after the transport's own (Host, Content-Length)
  std::string body;
  std::uint64_t timeout_secs = 30;        // the whole request, from connecting to the last byte
  std::size_t max_reply_bytes = 1 << 20;  // the most of a reply body that is read
};

// A reply with a final status that is not a redirect.
struct Reply {
  int status = 0;
  std::string reason;           // the reason phrase of the status line, as sent
  std::vector<Header> headers;  // of the final response, in arrival order
  // The whole body for a status below 400. For an error status, at most `max_reply_bytes` of it:
  // nobody reads an error body as data, and the status alone must still come through.
  std::string body;

  // The value of the first header of that name (names compare without case).
  std::optional<std::string_view> header(std::string_view name) const;
  bool success() const noexcept { return status >= 200 && status < 300; }
};

enum class FailureKind {
  Exchange,  // the connection failed while sending or receiving, the time-out included
  Reach,     // the request never reached a server: address, name, connection, TLS, proxy, a
             // redirect, or a request refused before sending (a header with a control character)
  TooLarge,  // a success reply whose body is larger than `max_reply_bytes`
};

struct Failure {
  FailureKind kind = FailureKind::Reach;
  std::string name;  // a short readable name of what failed, such as "connect" or "redirect"

  friend bool operator==(const Failure&, const Failure&) = default;
};

std::expected<Reply, Failure> post(const Request& request);

}  // namespace vesk_http
