#pragma once
// The list members of a reply: a list of objects (records) or a list of lists (rows), read as
// a whole or not at all, so that a damaged list is never taken for a shorter one.

#include <optional>
#include <string_view>
#include <vector>

#include "vesk_app/reply.h"

namespace vesk_app {

using JsonArray = vesk_server::proto::json::Array;

// The member as a list whose every element is an object; none otherwise.
std::optional<std::vector<const Reply*>> object_list(const Reply& reply, std::string_view name);
// The member as a list whose every element is a list; none otherwise.
std::optional<std::vector<const JsonArray*>> row_list(const Reply& reply, std::string_view name);
// The member as a list of any elements; none when it is missing or not a list.
const JsonArray* any_list(const Reply& reply, std::string_view name);

// An element read as text; none otherwise (numbers: number_value of reply.h).
std::optional<std::string> text_value(const JsonValue& value);

}  // namespace vesk_app
