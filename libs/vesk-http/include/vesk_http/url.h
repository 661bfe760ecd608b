#pragma once
// A URL read with libcurl's own parser, so that a check of an address and the request made to it
// read the URL the same way.

#include <optional>
#include <string>
#include <string_view>

namespace vesk_http {

struct UrlParts {
  std::string scheme;  // lower case
  std::string host;    // as libcurl gives it: an IPv6 address in brackets
  std::optional<std::string> user;
  std::optional<std::string> password;
  bool has_query = false;
  bool has_fragment = false;
};

// The parts of an absolute URL with a scheme and a host; none for anything else.
std::optional<UrlParts> parse_url(std::string_view url);

// The host of an absolute URL exactly as written in it (between "://" and the port or path, after
// any user information); empty when there is no "://".
std::string_view host_as_written(std::string_view url) noexcept;

}  // namespace vesk_http
