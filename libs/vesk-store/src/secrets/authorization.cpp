// Credentials that travel in HTTP authorization: the header itself and JSON web tokens.
#include "secrets/line_detectors.h"
#include "secrets/text_scan.h"

#include <re2/re2.h>

namespace vesk_store::secrets::steps {

bool authorization_header(std::string_view trimmed) {
  if (!scan::contains_nocase(trimmed, "bearer ") && !scan::contains_nocase(trimmed, "authorization:")) return false;
  // "Authorization: Bearer" on its own, or a short placeholder, is not a credential.
  scan::Tokens tokens(trimmed);
  std::string_view token;
  while (tokens.next(token)) {
    if (token.size() >= 16) return true;
  }
  return false;
}

bool json_web_token(std::string_view trimmed) {
  // Three base64url segments; the header is a JSON object, which always encodes to "eyJ".
  static const RE2 shape(R"(eyJ[A-Za-z0-9_-]{5,}\.[A-Za-z0-9_-]{8,}\.[A-Za-z0-9_-]{8,})");
  scan::Tokens tokens(trimmed);
  std::string_view token;
  while (tokens.next(token)) {
    if (token.starts_with("eyJ") && RE2::FullMatch(re2::StringPiece(token.data(), token.size()), shape)) return true;
  }
  return false;
}

}  // namespace vesk_store::secrets::steps
