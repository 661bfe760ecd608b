#pragma once
// The texts of forgetting what was captured before an exclusion: the counts of a preview or
// result reply and the summary a deletion is confirmed with.

#include <QString>
#include <cstdint>
#include <optional>
#include <string_view>

#include "vesk_app/reply.h"

namespace vesk_app {

// A count member of a reply, read as a number; none when it is missing or not a number (a count
// the daemon did not give is unavailable, never zero).
std::optional<std::int64_t> forget_count(const Reply& reply, std::string_view name);

// "This irreversibly deletes 1 screenshot record and pixels (2 KB), ..." for an application's or a
// rule's preview; none when any of its counts is unavailable, since a deletion is confirmed only
// with exact counts.
std::optional<QString> deletion_summary(const Reply& preview, bool application);

}  // namespace vesk_app
