/*
 * Extracts a URL's lowered host and tests hosts against patterns. host_of drops the scheme, then
 * any path, query or fragment, then user info, then the port; an empty remainder gives nullopt.
 * host_matches accepts the pattern itself or any subdomain of it.
 */
#include "vesk_base/unicode.h"
#include "vesk_store/blocklist/host.h"

namespace vesk_store::blocklist {

std::optional<std::string> host_of(std::string_view url) {
  std::string_view rest = url;
  if (auto scheme_end = rest.find("://"); scheme_end != std::string_view::npos) rest.remove_prefix(scheme_end + 3);
  if (auto cut = rest.find_first_of("#/?"); cut != std::string_view::npos) rest = rest.substr(0, cut);
  if (auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  if (auto port = rest.find(':'); port != std::string_view::npos) rest = rest.substr(0, port);
  if (rest.empty()) return std::nullopt;
  return vesk_base::unicode::to_lower(rest);
}

bool host_matches(std::string_view host, std::string_view pattern) noexcept {
  if (host == pattern) return true;
  // Example: "mail.example.com" matches "example.com"; "badexample.com" does not, because the byte
  // before the suffix is not a dot.
  return host.size() > pattern.size() && host.ends_with(pattern) && host[host.size() - pattern.size() - 1] == '.';
}

}  // namespace vesk_store::blocklist
