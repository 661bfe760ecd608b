#pragma once
// Reading a relation reply (prefill restored) into entities and relations. Never fails: what
// cannot be used is counted, and a reply without a readable object gives nothing.

#include <utility>
#include <vector>
#include <string_view>

#include "vesk_relate/extraction.h"

namespace vesk_relate::hosted {

// The most characters an entity label may have.
inline constexpr std::size_t kMaxLabelChars = 200;

// The relations and the relation counters (the entity counters stay 0).
std::pair<std::vector<Relation>, ParseDrops> parse_relations_counted(std::string_view reply, double min_confidence);

// Relations, then entities, with every counter.
std::pair<Extraction, ParseDrops> parse_extraction(std::string_view reply, double min_confidence);

}  // namespace vesk_relate::hosted
