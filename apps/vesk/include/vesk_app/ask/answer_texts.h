#pragma once
// The texts of answers that depend on nothing but their inputs: failure titles, evidence time
// phrases and the answer written out for a coding agent.

#include <QString>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "vesk_app/reply.h"

namespace vesk_app::ask {

// The frames a claim cites: its integer frame ids of 1 or more, in order, repeats kept.
std::vector<std::int64_t> claim_frames(const Reply& claim);
// The failure screen's title for a failure code.
QString failure_title(const QString& code);
// Whether the code is about access to the answer service (fixed text, Retry always offered).
bool service_access_code(const QString& code);
// "just now", "3 min ago", "2 hr ago", "yesterday" or the day; none without a moment.
std::optional<QString> evidence_when(const Reply& evidence, std::int64_t now_ms);
// The answer for an agent: question, answer (or the claims left after corrections), each claim's
// citation count and the labels of the ranked sources; never screen text or frame ids.
// `corrected` holds the tags (1 for the first claim with a text) of saved corrections.
QString agent_copy_text(const QString& question, const Reply& reply, const std::set<int>& corrected);

}  // namespace vesk_app::ask
