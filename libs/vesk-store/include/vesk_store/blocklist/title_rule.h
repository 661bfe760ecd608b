#pragma once
// Window-title rules as the user types them.

#include <optional>
#include <string>
#include <string_view>

namespace vesk_store::blocklist {

// A window-title rule as the user typed it: trimmed and lowercased, inner white space kept; none
// when blank, longer than 200 characters, or holding a control character.
std::optional<std::string> normalize_window_title_rule(std::string_view typed);

}  // namespace vesk_store::blocklist
