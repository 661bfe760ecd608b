// Judging a request's address with libcurl's own URL parser, so the check and the request read
// the URL the same way.

#include "address.h"

#include <curl/curl.h>

#include <memory>
#include <string>

namespace vesk_http::address {
namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const noexcept { curl_url_cleanup(url); }
};
struct TextDeleter {
  void operator()(char* text) const noexcept { curl_free(text); }
};
using Text = std::unique_ptr<char, TextDeleter>;

Text part(CURLU* url, CURLUPart which) {
  char* out = nullptr;
  if (curl_url_get(url, which, &out, 0) != CURLUE_OK) return nullptr;
  return Text(out);
}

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
  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  if (!url) return Verdict::Refused;
  const std::string owned(text);
  if (curl_url_set(url.get(), CURLUPART_URL, owned.c_str(), 0) != CURLUE_OK) return Verdict::Refused;
  const Text scheme = part(url.get(), CURLUPART_SCHEME);
  const Text host = part(url.get(), CURLUPART_HOST);
  if (!scheme || !host) return Verdict::Refused;
  const std::string_view s(scheme.get());
  const bool loopback = is_loopback_host(host.get());
  if (s == "https") return loopback ? Verdict::Loopback : Verdict::Remote;
  if (s == "http" && loopback) return Verdict::Loopback;
  return Verdict::Refused;
}

}  // namespace vesk_http::address
