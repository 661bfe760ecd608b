// The servable profile.

#include "vesk_graph/inject/profile.h"

#include <algorithm>

#include "vesk_base/try.h"
#include "vesk_base/unicode.h"
#include "vesk_graph/inject/estimate_tokens.h"
#include "vesk_graph/serve.h"
#include "vesk_store/archive/text_line.h"
#include "vesk_store/knowledge/search.h"
#include "vesk_store/merges/proposal.h"
#include "vesk_store/profiles/stored_profile.h"
#include "vesk_store/semantic/state.h"
#include "vesk_store/sessions/resume.h"

namespace vesk_graph::inject {

vesk_store::Result<std::optional<std::string>> servable_profile(StoreReader& store,
                                                                const vesk_store::blocklist::Blocklist& blocklist,
                                                                std::int64_t now_ms) {
  const auto profile = VESK_TRY(store.current_profile());
  if (!profile) return std::nullopt;
  // An age too large to hold is older than any limit.
  std::int64_t age_ms = 0;
  if (__builtin_sub_overflow(now_ms, profile->generated_at_ms, &age_ms) || age_ms > kProfileMaxAgeMs) {
    return std::nullopt;
  }
  const auto evidence =
      VESK_TRY(serve::filter_sources_many(store, blocklist, profile->cited_node_ids, serve::kListLimit));
  // A profile resting on evidence the user has since blocked is not shown at all.
  const bool rests_on_blocked = std::any_of(evidence.begin(), evidence.end(), [](const auto& e) {
    return e.second.sources.empty() && e.second.blocked > 0;
  });
  if (rests_on_blocked) return std::nullopt;
  std::string text(vesk_base::unicode::trim(profile->body));
  text.push_back('\n');
  if (estimate_tokens(text) > kProfileMaxTokens) return std::nullopt;
  return text;
}

}  // namespace vesk_graph::inject
