#pragma once
// How the bridge writes JSON: compact, members in ascending byte order of their keys at every
// level (nlohmann's default object is a std::map keyed by std::string, which orders that way),
// non-ASCII written as UTF-8.

#include <string>

#include <nlohmann/json.hpp>

namespace vesk_mcp {

std::string json_text(const nlohmann::json& value);

}  // namespace vesk_mcp
