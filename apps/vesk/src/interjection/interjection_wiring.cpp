// The interjection controller's hooks in the application delegate.
#include "vesk_app/interjection/interjection_wiring.h"

namespace vesk_app::interjection {

void wire_interjections(AppDelegate& delegate, std::unique_ptr<InterjectionController>& slot) {
  const auto controller = [&delegate, &slot]() -> InterjectionController& {
    if (!slot) {
      // The entity page is looked up at the click, so a panel hooked later is found.
      slot = std::make_unique<InterjectionController>(delegate.client(), [&delegate](const Candidate& c) {
        if (delegate.hooks.open_entity) delegate.hooks.open_entity(c.id, c.label, c.kind, c.sources);
      });
      slot->on_digest_count_changed = [&delegate](std::int64_t n) { delegate.set_digest_count(n); };
    }
    return *slot;
  };
  WindowHooks& h = delegate.hooks;
  h.start_interjections = [controller] { controller().start(); };
  h.open_weekly_digest = [controller] { controller().show_weekly_digest(); };
  h.open_interjection_settings = [controller] { controller().show_settings(); };
  h.suppress_for_presentation = [&slot, earlier = h.suppress_for_presentation] {
    if (earlier) earlier();
    if (slot) slot->suppress_for_presentation();
  };
}

}  // namespace vesk_app::interjection
