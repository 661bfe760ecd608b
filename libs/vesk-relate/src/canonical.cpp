// The canonical verb of a model's relation verb.

#include "vesk_relate/canonical.h"

#include <algorithm>

#include "vesk_base/unicode.h"

namespace vesk_relate {

CanonicalVerb canonical(std::string_view verb) {
  const std::string_view trimmed = vesk_base::unicode::trim(verb);
  std::string key = vesk_base::unicode::to_lower(trimmed);
  // Blanks and hyphens only: other white space is left as it is.
  std::ranges::replace(key, ' ', '_');
  std::ranges::replace(key, '-', '_');
  for (std::string_view name : kVerbs)
    if (key == name) return {std::string(name), std::nullopt};
  return {std::string(kOtherVerb), std::string(trimmed)};
}

}  // namespace vesk_relate
