#pragma once
// URL helpers shared by the capture archive and the extractors.

#include <string_view>

namespace vesk_types {

// Everything before the first "?" or "#", or the whole URL when it has neither. Borrows from
// the input: the result lives as long as the text passed in.
constexpr std::string_view strip_url_query(std::string_view url) noexcept {
  return url.substr(0, url.find_first_of("?#"));
}

}  // namespace vesk_types
