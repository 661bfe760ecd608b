// The orderly end of a timed run: capture stopped, the reading queue closed, and the totals.
#include <fmt/format.h>

#include <algorithm>
#include <string>

#include "vesk_daemon/daemon.h"
#include "vesk_daemon/status_line.h"

namespace vesk_daemon {

void Daemon::shutdown() {
  if (steps->capture_running(*this)) steps->stop_capture(*this, vesk_capture::lifecycle::Inhibitor::PausedByUser);
  (void)steps->collect_ocr(*this);
  const std::uint64_t taken = steps->close_ocr_queue(*this);

  const std::uint64_t unread = std::max(ocr_pending, taken);
  if (unread != 0) {
    status_line(fmt::format(
        "{} stored frame(s) were not read before shutdown \u2014 their pixels and provenance are kept, their text "
        "is not; `veskd doctor` counts them",
        unread));
  }
  if (!ocr_shed_by_trigger.empty()) {
    std::string items;
    for (const auto& [trigger, count] : ocr_shed_by_trigger) {
      if (!items.empty()) items += ", ";
      items += fmt::format("{} x{}", trigger.text(), count);
    }
    status_line(fmt::format("shed before reading, by trigger: {}", items));
  }
}

void Daemon::print_totals() {
  report_growth();
  status_line(fmt::format("stored {} frame(s), skipped {}", frames_stored, frames_skipped));

  const std::int64_t now = clock.wall_ms();
  std::size_t ranked = 0;
  std::vector<vesk_graph::Ranked> best;
  if (auto ranking = shared->ranking.lock()) {
    ranked = (*ranking)->size();
    best = (*ranking)->top(now, 10);
  }
  status_line(fmt::format("graph: {} node write(s), {} sighting(s), {} node(s) ranked, {} frame(s) forgotten by L2",
                          node_writes, sightings_recorded, ranked, frames_forgotten));
  if (ax_unavailable != 0) {
    status_line(fmt::format(
        "{} frame(s) had no readable document \u2014 an empty graph here means accessibility, not an empty screen",
        ax_unavailable));
  }
  for (const auto& node : best) {
    auto label = store.node_label(node.node);
    if (!label || !*label) continue;
    status_line(fmt::format("  {:>6.2f}  {}", node.score, (*label)->first));
  }
}

}  // namespace vesk_daemon
