#pragma once
// A daemon reply as the application reads it: the members of one JSON object, read by name.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_proto/json_value.h"

namespace vesk_app {

using Reply = vesk_server::proto::json::Object;
using JsonValue = vesk_server::proto::json::Value;

// The reply a line carries: nil (none) when it is not one JSON object or is an error reply.
std::optional<Reply> parse_reply(std::string_view line);

// Whether a change was confirmed: a reply whose kind is "ok".
bool is_ok(const std::optional<Reply>& reply);

// The member of that name (the last one, when a name repeats), or null.
const JsonValue* member(const Reply& reply, std::string_view name);
std::optional<bool> bool_member(const Reply& reply, std::string_view name);
// An integer literal within the signed 64-bit range.
std::optional<std::int64_t> int_member(const Reply& reply, std::string_view name);
// Any number, an integer literal included.
std::optional<double> number_member(const Reply& reply, std::string_view name);
std::optional<std::string> string_member(const Reply& reply, std::string_view name);

// The same readings of a value that is not a member (an element of a list).
std::optional<std::int64_t> int_value(const JsonValue& value);
std::optional<double> number_value(const JsonValue& value);
// The objects of a list member, in order, skipping elements of another type; empty when the
// member is absent or not a list.
std::vector<const Reply*> objects_of(const Reply& reply, std::string_view name);
// A list member whose every element is an integer; none when absent, not a list, or mixed.
std::optional<std::vector<std::int64_t>> int_list(const Reply& reply, std::string_view name);

}  // namespace vesk_app
