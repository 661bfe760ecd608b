#pragma once
// URL helpers shared by the capture archive and the extractors.

#include <algorithm>
#include <string>
#include <string_view>

namespace vesk_types {

// Everything before the first "?" or "#", or the whole URL when it has neither. Borrows from
// the input: the result lives as long as the text passed in.
constexpr std::string_view strip_url_query(std::string_view url) noexcept {
  return url.substr(0, url.find_first_of("?#"));
}

// The URL without a user name or password in its authority ("https://user:pw@host/" gives
// "https://host/"); unchanged when it has none.
inline std::string strip_url_credentials(std::string_view url) {
  const std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return std::string(url);
  const std::size_t authority = scheme_end + 3;
  const std::size_t authority_end = std::min(url.find_first_of("/?#", authority), url.size());
  const std::size_t at = url.substr(authority, authority_end - authority).rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  std::string out(url.substr(0, authority));
  out += url.substr(authority + at + 1);
  return out;
}

}  // namespace vesk_types
