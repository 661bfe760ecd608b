#pragma once
// The one rule on the text of a provider key: it travels in a request header, where a control
// character would end the header line or split it into a second header.

#include <string_view>

namespace vesk_types {

// Whether `text` holds a C0 control character, DEL or a C1 control character (U+0080 to U+009F in
// UTF-8). Bytes that are not UTF-8 are not looked into further.
bool has_control_character(std::string_view text) noexcept;

}  // namespace vesk_types
