// Judging a request's address with libcurl's own URL parser, so the check and the request read
// the URL the same way.

#include "address.h"

#include "vesk_http/url.h"

namespace vesk_http::address {
namespace {

bool is_loopback_host(std::string_view host) {
  if (host == "localhost" || host == "[::1]") return true;
  // 127.0.0.0/8 written as a dotted quad; curl gives numeric hosts in this form.
  if (!host.starts_with("127.")) return false;
  int dots = 0;
  for (char c : host) {
    if (c == '.') ++dots;
    else if (c < '0' || c > '9') return false;
  }
  return dots == 3;
}

}  // namespace

Verdict judge(std::string_view text) {
  const auto url = parse_url(text);
  if (!url) return Verdict::Refused;
  const bool loopback = is_loopback_host(url->host);
  if (url->scheme == "https") return loopback ? Verdict::Loopback : Verdict::Remote;
  if (url->scheme == "http" && loopback) return Verdict::Loopback;
  return Verdict::Refused;
}

}  // namespace vesk_http::address
