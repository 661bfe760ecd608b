#include "secrets/text_scan.h"
#include "vesk_store/secrets.h"

#include <array>
#include <cstddef>

namespace vesk_store::secrets {
namespace {

// Names that end in one of these hold a secret (DB_PASSWORD, github_token, "client_secret").
constexpr std::array<std::string_view, 12> kSecretWords = {
    "password", "passwd",     "secret",      "token",       "apikey",     "api_key",
    "access_key", "auth_token", "credential", "passphrase", "private_key", "client_secret",
};

bool ends_with_nocase(std::string_view text, std::string_view lower_suffix) noexcept {
  if (text.size() < lower_suffix.size()) return false;
  const std::string_view tail = text.substr(text.size() - lower_suffix.size());
  for (std::size_t i = 0; i < tail.size(); ++i) {
    if (scan::to_lower(tail[i]) != lower_suffix[i]) return false;
  }
  return true;
}

constexpr bool is_quote(char c) noexcept { return c == '"' || c == '\''; }
constexpr bool is_value_wrapper(char c) noexcept { return is_quote(c) || c == ','; }

}  // namespace

bool env_assignment(std::string_view text) {
  const std::size_t separator = text.find_first_of("=:");
  if (separator == std::string_view::npos) return false;

  std::string_view name = scan::trim(text.substr(0, separator));
  std::size_t start = 0;
  while (start < name.size() && !(scan::is_alnum(name[start]) || name[start] == '_')) ++start;
  name.remove_prefix(start);
  while (!name.empty() && is_quote(name.back())) name.remove_suffix(1);
  if (name.empty()) return false;
  name = scan::trim(name);

  bool secret_name = false;
  for (std::string_view word : kSecretWords) {
    if (ends_with_nocase(name, word)) {
      secret_name = true;
      break;
    }
  }
  if (!secret_name) return false;

  std::string_view value = scan::trim(text.substr(separator + 1));
  while (!value.empty() && is_value_wrapper(value.front())) value.remove_prefix(1);
  while (!value.empty() && is_value_wrapper(value.back())) value.remove_suffix(1);
  // A value with blanks is prose ("password: see the wiki page"), not a credential.
  return value.size() >= 8 && value.find(' ') == std::string_view::npos;
}

}  // namespace vesk_store::secrets
