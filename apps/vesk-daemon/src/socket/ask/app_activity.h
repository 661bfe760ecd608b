// The app-activity question, answered on the machine from the counted app snapshots.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "vesk_store/archive/capture_stats.h"

namespace vesk_daemon::socket::ask {

// "{} hours", or "{} days" when the hours are a whole number of days.
std::string period_text(std::int64_t hours);

// The sentence naming the most frequent app (or the apps tied for it) over the period; none when
// nothing was counted. `counts` is most frequent first.
std::optional<std::string> app_activity_answer(std::span<const vesk_store::archive::AppCount> counts,
                                               std::int64_t hours);

}  // namespace vesk_daemon::socket::ask
