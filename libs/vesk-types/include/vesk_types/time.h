#pragma once
// The UTC calendar day of a timestamp.

#include <cstdint>
#include <string>

namespace vesk_types::time {

// "YYYY-MM-DD" of a time in milliseconds since the Unix epoch, on the proleptic Gregorian
// calendar; a negative time belongs to the day before the epoch, not to the epoch's day.
std::string day_utc(std::int64_t ms);

}  // namespace vesk_types::time
