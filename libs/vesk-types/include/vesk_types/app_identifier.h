#pragma once
// The identifier the privacy rules use for an application: the one capture reports for its windows
// and the one the desktop application sends when the user excludes an application.

#include <string>
#include <string_view>

namespace vesk_types {

// The identifier the built-in privacy rules use for the Linux build of an application they name
// (1Password, Bitwarden); any other identifier comes back unchanged. ASCII case is ignored.
std::string rule_identifier(std::string_view identifier);

}  // namespace vesk_types
