#pragma once
// The inbox's pieces that depend on nothing but their inputs: how a proposal was found, the
// grouping of recognised entities by kind, their headers and their last-seen phrase.

#include <QString>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "vesk_app/reply.h"

namespace vesk_app::ask {

// The kinds listed under "what it recognises".
inline const std::set<std::string> kForegroundKinds = {"person", "org", "project", "repo", "task", "decision", "open_question"};

// One merge proposal as a card needs it: none when a required member is missing.
struct MergeCard {
  std::int64_t id = 0, a_id = 0, b_id = 0;
  QString a, b;
  std::int64_t a_sources = 0, b_sources = 0;  // 0 when absent
  static std::optional<MergeCard> of(const Reply& proposal);
};

// "a model thought these two names look alike", "found by …", …; none: "Vesk did not say how it found this".
QString merge_method(const std::optional<std::string>& method);
// The nodes grouped by kind ("?" when missing), reply order kept within a group; groups in the
// fixed order of kinds, then the remaining kinds in ascending order.
std::vector<std::pair<std::string, std::vector<const Reply*>>> grouped(const std::vector<const Reply*>& nodes);
// "PEOPLE  ·  2", "OPEN TASK  ·  1".
QString group_header(const std::string& kind, std::size_t count);
// "today", "yesterday", "3 days ago" or the day; none without a moment.
std::optional<QString> last_seen(const Reply& node, std::int64_t now_ms);

}  // namespace vesk_app::ask
