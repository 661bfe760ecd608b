// Whether a frame's text may leave the machine under the privacy rules of the moment.

#include "vesk_graph/question/prepare.h"

#include "vesk_base/try.h"
#include "vesk_store/archive/skip_reason.h"
#include "vesk_store/blocklist/blocklist.h"
#include "vesk_store/store.h"
#include "vesk_types/provenance.h"

namespace vesk_graph::ask {
namespace {

std::optional<std::string_view> view(const std::optional<std::string>& s) {
  return s ? std::optional<std::string_view>(*s) : std::nullopt;
}

}  // namespace

vesk_store::Result<bool> may_leave(vesk_store::StoreReader& store, const vesk_store::blocklist::Blocklist& rules,
                                   vesk_types::FrameId frame) {
  const auto provenance = VESK_TRY(store.frame_provenance(frame));
  // A frame that is gone cannot be checked, so its text stays.
  if (!provenance) return false;
  // No policy codes, and the secure-field and private-browsing flags unset: only the rules refuse.
  const vesk_store::blocklist::Subject subject{
      .bundle_id = view(provenance->app_bundle_id),
      .app_name = view(provenance->app_name),
      .window_title = view(provenance->window_title),
      .url = view(provenance->document_url),
  };
  return rules.decide(subject) == vesk_store::archive::skip_allowed;
}

}  // namespace vesk_graph::ask
