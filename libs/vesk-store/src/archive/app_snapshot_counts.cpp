// Which applications filled a time span. The database groups the frames by provenance; the
// privacy rules are asked again per group, so a window blocked after the fact drops out of the
// counts even though its frames were kept.

#include <algorithm>
#include <map>
#include <tuple>

#include "vesk_base/try.h"
#include "vesk_base/unicode.h"
#include "vesk_store/archive/capture_stats.h"
#include "vesk_store/archive/skip_reason.h"
#include "vesk_store/blocklist.h"
#include "vesk_store/blocklist/blocklist.h"
#include "vesk_store/blocklist/subject.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

namespace {

bool is_own_app(std::string_view bundle_id) noexcept {
  return bundle_id == "com.qiv.app" || bundle_id == "com.vesk.app";
}

}  // namespace

Result<std::vector<archive::AppCount>> ArchiveReads::app_snapshot_counts(std::int64_t from_ms, std::int64_t to_ms,
                                                                         const blocklist::Blocklist& rules) {
  using Group = std::tuple<std::optional<std::string>, std::optional<std::string>, std::optional<std::string>,
                           std::optional<std::string>, std::int64_t>;
  auto groups = VESK_TRY(connection().query<Group>(
      "SELECT app_bundle_id, app_name, window_title, document_url, count(*) FROM frames "
      "WHERE captured_at_ms BETWEEN ?1 AND ?2 GROUP BY app_bundle_id, app_name, window_title, document_url",
      from_ms, to_ms));

  // Keyed by bundle identifier: std::string orders byte-wise.
  std::map<std::string, archive::AppCount> by_bundle;
  for (const auto& [bundle, name, title, url, count] : groups) {
    blocklist::Subject subject;
    if (bundle) subject.bundle_id = *bundle;
    if (name) subject.app_name = *name;
    if (title) subject.window_title = *title;
    if (url) subject.url = *url;
    if (rules.decide(subject) != archive::skip_allowed) continue;
    if (!bundle || is_own_app(*bundle)) continue;

    auto [it, inserted] = by_bundle.try_emplace(*bundle);
    if (inserted) {
      // The first group of an application names it.
      it->second.label = name && !vesk_base::unicode::is_blank(*name) ? *name : *bundle;
    }
    it->second.count += static_cast<std::uint64_t>(count);
  }

  std::vector<archive::AppCount> counts;
  counts.reserve(by_bundle.size());
  for (auto& [bundle, count] : by_bundle) counts.push_back(std::move(count));
  std::stable_sort(counts.begin(), counts.end(), [](const archive::AppCount& a, const archive::AppCount& b) {
    if (a.count != b.count) return a.count > b.count;
    return a.label < b.label;
  });
  return counts;
}

}  // namespace vesk_store::detail
