#include "secrets/line_detectors.h"

namespace vesk_store::secrets::steps {

// scheme://user:password@host/... : the password sits between the user information's first ":"
// and the authority's last "@".
bool url_with_password(std::string_view trimmed) {
  const std::size_t scheme_end = trimmed.find("://");
  if (scheme_end == std::string_view::npos) return false;
  std::string_view rest = trimmed.substr(scheme_end + 3);
  rest = rest.substr(0, rest.find("://"));
  const std::string_view authority = rest.substr(0, rest.find('/'));

  const std::size_t at = authority.rfind('@');
  if (at == std::string_view::npos || at + 1 >= authority.size()) return false;
  const std::string_view user_info = authority.substr(0, at);

  const std::size_t colon = user_info.find(':');
  if (colon == std::string_view::npos) return false;
  std::string_view password = user_info.substr(colon + 1);
  password = password.substr(0, password.find(':'));
  return !password.empty();
}

}  // namespace vesk_store::secrets::steps
