#pragma once
// The application's environment switches, each also read under its earlier `QIV_` name.

#include <optional>
#include <string>
#include <string_view>

namespace vesk_app {

// The value of `name`, else of `name` with every "VESK_" replaced by "QIV_"; none when neither is set.
std::optional<std::string> vesk_environment(std::string_view name);
// On when the value is exactly "1" (no trimming).
bool switch_on(std::string_view name);

}  // namespace vesk_app
