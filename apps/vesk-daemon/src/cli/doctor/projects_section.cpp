// The projects of today, derived on the spot from today's work sessions and never stored.
#include <fmt/format.h>

#include "cli/doctor/report_parts.h"
#include "vesk_base/try.h"
#include "vesk_graph/cluster/co_occurrence.h"
#include "vesk_graph/session.h"
#include "vesk_store/store.h"

namespace vesk_daemon::cli::diagnostics::doctor_report {

namespace {

// today_start rounds down to a day boundary counted from the clock's zero: now 90,000,000 gives
// 90,000,000 % 86,400,000 = 3,600,000, so the start is 86,400,000.
constexpr std::int64_t kDayMs = 86'400'000;
// Passed to session segmentation; it is printed in the header line as floor-run.
constexpr std::uint64_t kFloorRun = 5;
// Passed to co-occurrence clustering; it is printed in the header line as min-shared.
constexpr std::uint64_t kMinShared = 2;
// At most five clusters are printed, each with at most four labels.
constexpr std::size_t kClustersShown = 5;
constexpr std::size_t kLabelsShown = 4;

// Keeps the session count next to the clusters so the header line can report it even when no
// clusters form.
struct TodaysClusters {
  std::size_t sessions = 0;
  std::vector<vesk_graph::cluster::Cluster> clusters;
};

Result<TodaysClusters> todays_clusters(vesk_store::StoreReader& store, std::int64_t now_ms) {
  const std::int64_t today_start = now_ms - now_ms % kDayMs;
  const auto sessions = VESK_TRY(vesk_graph::session::segment(store, today_start, kFloorRun));
  return TodaysClusters{sessions.size(), VESK_TRY(vesk_graph::cluster::co_occurrence(store, sessions, kMinShared))};
}

void print_cluster(vesk_store::StoreReader& store, const vesk_graph::cluster::Cluster& cluster, std::ostream& out) {
  out << fmt::format("  {} entities, {} session(s)\n", cluster.node_ids.size(), cluster.session_count);
  std::size_t shown = 0;
  for (const auto node : cluster.node_ids) {
    // The limit is checked before each lookup, so skipped nodes do not use up one of the four
    // places.
    if (shown == kLabelsShown) break;
    // A node whose label cannot be read is left out, and the next one shown in its place.
    const auto label = store.node_label(node);
    if (!label || !*label) continue;
    const auto& [node_type, display_label] = **label;
    out << fmt::format("      {}  ({})\n", display_label, node_type);
    ++shown;
  }
}

}  // namespace

// The store is opened once. The lambda folds an open failure and a clustering failure into one
// "unavailable" line, so this section never fails the report.
void projects_section(const DoctorSources& sources, std::ostream& out) {
  out << "\n\u2500\u2500 projects (derived, not stored) \u2500\u2500\n";
  auto store = open_main_readonly();
  const auto today = [&]() -> Result<TodaysClusters> {
    if (!store) return std::unexpected(store.error());
    return todays_clusters(*store, sources.now_ms());
  }();
  if (!today) {
    out << fmt::format("  unavailable ({})\n", today.error().text());
    return;
  }
  out << fmt::format("  {} session(s) today, floor-run {} \u00b7 min-shared {}\n", today->sessions, kFloorRun,
                     kMinShared);
  // Clusters are printed in the order co_occurrence returned them, cut at five.
  for (std::size_t i = 0; i < today->clusters.size() && i < kClustersShown; ++i)
    print_cluster(*store, today->clusters[i], out);
  if (today->clusters.empty()) out << "  no clusters yet \u2014 entities have not repeated together\n";
}

}  // namespace vesk_daemon::cli::diagnostics::doctor_report
