#pragma once
// Id lists written into statement text. Their length varies, so they are rendered as decimal
// literals rather than bound one by one; they are integers the store produced, never user text.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vesk_store::redact {

// The ids in decimal joined by "," without blanks; an empty list gives "".
std::string ids(std::span<const std::int64_t> list);

// An SQL boolean over a sightings row under `alias` (a single letter): true when its frame_id is
// in frame_ids or its session_message_id is in message_ids. Both lists are texts made by ids();
// an empty list contributes the constant 0, and a NULL anchor counts as not in the list.
std::string going(std::string_view alias, std::string_view frame_ids, std::string_view message_ids);

}  // namespace vesk_store::redact
