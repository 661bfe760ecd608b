// The lifecycle texts a reading may carry.

#include "vesk_store/open_items/lifecycle.h"

namespace vesk_store::knowledge {

// The match is exact: only the resolved and reopened texts pass.
bool is_lifecycle_state(std::string_view text) noexcept {
  return text == LIFECYCLE_RESOLVED || text == LIFECYCLE_REOPENED;
}

// The match is exact against the four outcome texts, so any other spelling is refused.
bool is_observation_outcome(std::string_view text) noexcept {
  return text == OBSERVATION_EXACT_CHANGED || text == OBSERVATION_EXACT_UNCHANGED ||
         text == OBSERVATION_REFUSED_UNKNOWN || text == OBSERVATION_REFUSED_KIND;
}

}  // namespace vesk_store::knowledge
