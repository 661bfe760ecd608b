#pragma once
// How byte counts, moments and counted nouns read in the windows.

#include <QString>
#include <cstdint>
#include <optional>

namespace vesk_app {

// A file size as the desktop's file managers write it, in units of 1000: "Zero KB", "1 byte",
// "512 bytes", "2 KB", "1.5 MB", "2.25 GB". Negative sizes read as zero.
QString file_size_text(std::int64_t bytes);

// The user's locale: short date and medium time ("12/13/26, 3:45:12 PM").
QString short_date_medium_time(std::int64_t ms);
// The user's locale: medium date and short time ("Dec 13, 2026, 3:45 PM").
QString medium_date_short_time(std::int64_t ms);

// "1 screenshot record", "2 screenshot records": the noun takes an "s" unless the count is 1.
QString count_phrase(std::int64_t count, const QString& noun);
// As above; a count the daemon could not give reads "screenshot records (count unavailable)",
// never zero.
QString count_phrase(std::optional<std::int64_t> count, const QString& noun);

}  // namespace vesk_app
