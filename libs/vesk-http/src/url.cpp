// URL parts through libcurl's URL API.

#include "vesk_http/url.h"

#include <curl/curl.h>

#include <memory>

namespace vesk_http {
namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const noexcept { curl_url_cleanup(url); }
};
struct TextDeleter {
  void operator()(char* text) const noexcept { curl_free(text); }
};

// libcurl allocates the text, and `owned` frees it with `curl_free` after the copy; an absent part
// gives none.
std::optional<std::string> part(CURLU* url, CURLUPart which) {
  char* out = nullptr;
  if (curl_url_get(url, which, &out, 0) != CURLUE_OK || out == nullptr) return std::nullopt;
  const std::unique_ptr<char, TextDeleter> owned(out);
  return std::string(out);
}

}  // namespace

std::optional<UrlParts> parse_url(std::string_view text) {
  const std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  if (!url) return std::nullopt;
  // `curl_url_set` needs a NUL-terminated string, and a string_view need not end in one.
  const std::string owned(text);
  if (curl_url_set(url.get(), CURLUPART_URL, owned.c_str(), 0) != CURLUE_OK) return std::nullopt;
  auto scheme = part(url.get(), CURLUPART_SCHEME);
  auto host = part(url.get(), CURLUPART_HOST);
  // A URL with no scheme, or with an empty host, gives none.
  if (!scheme || !host || host->empty()) return std::nullopt;
  return UrlParts{
      .scheme = std::move(*scheme),
      .host = std::move(*host),
      .user = part(url.get(), CURLUPART_USER),
      .password = part(url.get(), CURLUPART_PASSWORD),
      .has_query = part(url.get(), CURLUPART_QUERY).has_value(),
      .has_fragment = part(url.get(), CURLUPART_FRAGMENT).has_value(),
  };
}

std::string_view host_as_written(std::string_view url) noexcept {
  const auto start = url.find("://");
  if (start == std::string_view::npos) return {};
  std::string_view authority = url.substr(start + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (authority.starts_with('[')) return authority.substr(0, authority.find(']') + 1);
  return authority.substr(0, authority.find(':'));
}

}  // namespace vesk_http
