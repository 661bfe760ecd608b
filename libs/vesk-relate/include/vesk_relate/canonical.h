#pragma once
// The canonical relation verbs and the mapping of a model's verb onto them.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vesk_relate {

// In this order, which is also the order in the relation prompt.
inline constexpr std::array<std::string_view, 8> kVerbs = {"decided",    "works_on",   "proposed", "reviewed",
                                                           "blocked_by", "depends_on", "mentions", "owns"};
inline constexpr std::string_view kOtherVerb = "other";

struct CanonicalVerb {
  std::string name;                 // one of kVerbs, or "other"
  std::optional<std::string> text;  // for "other": the verb trimmed, otherwise as written

  friend bool operator==(const CanonicalVerb&, const CanonicalVerb&) = default;
};

// Trims, lower-cases and turns blanks and hyphens into underscores; a name of kVerbs is that verb,
// anything else is "other" with the trimmed verb.
CanonicalVerb canonical(std::string_view verb);

}  // namespace vesk_relate
