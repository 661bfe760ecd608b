// The inbox's texts and grouping.
#include "vesk_app/ask/inbox_texts.h"

#include <algorithm>
#include <array>
#include <map>

#include "vesk_app/ask/ask_style.h"

namespace vesk_app::ask {

// Builds a merge card from one reply. Both ids, the card's own id and both labels are required, so
// a reply missing any of them gives nullopt. Missing source counts default to 0.
std::optional<MergeCard> MergeCard::of(const Reply& p) {
  const auto id = int_member(p, "id");
  const auto a_id = int_member(p, "a_id");
  const auto b_id = int_member(p, "b_id");
  const auto a = string_member(p, "a_label");
  const auto b = string_member(p, "b_label");
  if (!id || !a_id || !b_id || !a || !b) return std::nullopt;
  return MergeCard{*id, *a_id, *b_id, QString::fromStdString(*a), QString::fromStdString(*b),
                   int_member(p, "a_sources").value_or(0), int_member(p, "b_sources").value_or(0)};
}

// Turns the method reported with a merge into a sentence for the user. An absent method has its
// own phrase, and an unknown one is shown as "found by " followed by the raw string.
QString merge_method(const std::optional<std::string>& method) {
  if (!method) return QStringLiteral("Vesk did not say how it found this");
  if (*method == "embedding") return QStringLiteral("a model thought these two names look alike");
  if (*method == "alias") return QStringLiteral("these two share a spelling Vesk has seen recorded");
  return QStringLiteral("found by ") + QString::fromStdString(*method);
}

// Buckets nodes by node_type, with "?" when it is absent, and lists the kinds in kOrder first.
// Within a group, nodes keep their input order. Example: nodes of kinds topic, zeta, person, topic
// come out as person, then topic with both nodes in order, then zeta.
std::vector<std::pair<std::string, std::vector<const Reply*>>> grouped(const std::vector<const Reply*>& nodes) {
  static constexpr std::array<std::string_view, 12> kOrder = {"person", "org",      "project",       "repo",
                                                              "app",    "task",     "decision",      "open_question",
                                                              "issue",  "file",     "url",           "topic"};
  std::map<std::string, std::vector<const Reply*>> by_kind;
  for (const Reply* node : nodes) by_kind[string_member(*node, "node_type").value_or("?")].push_back(node);
  std::vector<std::pair<std::string, std::vector<const Reply*>>> out;
  for (std::string_view kind : kOrder)
    if (auto it = by_kind.find(std::string(kind)); it != by_kind.end()) {
      out.emplace_back(it->first, std::move(it->second));
      // Erasing the kind once it is emitted keeps the later pass over the remaining map from
      // listing it a second time.
      by_kind.erase(it);
    }
  // What is left comes in ascending order, as the map holds it.
  for (auto& [kind, list] : by_kind) out.emplace_back(kind, std::move(list));
  return out;
}

// Pluralises, adds the count and upper-cases the result. Example: ("task", 3) gives "OPEN TASKS  ·
// 3" and ("url", 1) gives "URL  ·  1". Unlisted kinds just gain an "s", and "still open" is the
// same for any count.
QString group_header(const std::string& kind, std::size_t count) {
  const bool one = count == 1;
  QString name;
  if (kind == "person") name = one ? QStringLiteral("person") : QStringLiteral("people");
  else if (kind == "open_question") name = QStringLiteral("still open");
  else if (kind == "decision") name = one ? QStringLiteral("decision") : QStringLiteral("decisions");
  else if (kind == "repo") name = one ? QStringLiteral("repository") : QStringLiteral("repositories");
  else if (kind == "task") name = one ? QStringLiteral("open task") : QStringLiteral("open tasks");
  else name = QString::fromStdString(kind) + (one ? QString() : QStringLiteral("s"));
  return (name + QStringLiteral("  \u00B7  ") + QString::number(count)).toUpper();
}

// Works in whole seconds, truncated. Under one day gives "today", under two days "yesterday", and
// under 31 days "N days ago". Older times go to Style::expires. Example: 3 days and 5 hours back
// makes e / 86400 = 3, so "3 days ago". A missing or non-positive timestamp gives nullopt.
std::optional<QString> last_seen(const Reply& node, std::int64_t now_ms) {
  const auto at = int_member(node, "last_seen_ms");
  if (!at || *at < 1) return std::nullopt;
  const std::int64_t e = (now_ms - *at) / 1000;
  if (e < 86400) return QStringLiteral("today");
  if (e < 172800) return QStringLiteral("yesterday");
  if (e < 2678400) return QString::number(e / 86400) + QStringLiteral(" days ago");
  return Style::expires(*at);
}

}  // namespace vesk_app::ask
