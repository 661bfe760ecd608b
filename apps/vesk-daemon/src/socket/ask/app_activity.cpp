// The app-activity question, answered on the machine.
#include "socket/ask/app_activity.h"

#include <fmt/format.h>

namespace vesk_daemon::socket::ask {

std::string period_text(std::int64_t hours) {
  // For example, 48 gives "2 days", 36 gives "36 hours", and 0 gives "0 days".
  if (hours % 24 != 0) return fmt::format("{} hours", hours);
  return fmt::format("{} days", hours / 24);
}

std::optional<std::string> app_activity_answer(std::span<const vesk_store::archive::AppCount> counts,
                                               std::int64_t hours) {
  if (counts.empty()) return std::nullopt;
  std::uint64_t total = 0;
  for (const auto& app : counts) total += app.count;
  // The loop relies on `counts` being sorted most frequent first: it stops at the first count
  // below the top. Counts 5, 5, 3 for A, B, C give "A and B", a tied count of 2 and a total of 13.
  // The tied sentence leaves the total out.
  const std::uint64_t top = counts.front().count;
  std::string tied;
  std::size_t tied_count = 0;
  for (const auto& app : counts) {
    if (app.count != top) break;
    if (tied_count++ > 0) tied += " and ";
    tied += app.label;
  }
  const std::string period = period_text(hours);
  if (tied_count == 1) {
    return fmt::format(
        "{} appears most often in your recorded activity over the last {}: {} of {} app snapshots. This counts "
        "captured activity, not time spent in each app.",
        tied, period, top, total);
  }
  return fmt::format(
      "{} are tied for the most appearances in your recorded activity over the last {}, with {} snapshots each. "
      "This counts captured activity, not time spent in each app.",
      tied, period, top);
}

}  // namespace vesk_daemon::socket::ask
