// The ask panel's hooks in the application delegate.
#include "vesk_app/ask/ask_wiring.h"

#include <QTimer>

#include "vesk_app/environment.h"

namespace vesk_app::ask {

void wire_ask_panel(AppDelegate& delegate, std::unique_ptr<AskWindow>& slot) {
  // The panel is built lazily by whichever hook first needs it, and because the lambda holds the
  // slot by reference, every hook below reaches the same window; both slot and delegate must
  // outlive the hooks.
  const auto panel = [&delegate, &slot]() -> AskWindow& {
    if (!slot) {
      slot = std::make_unique<AskWindow>(delegate.client());
      // Read at the click, so a window hooked after the panel was made is found.
      slot->on_open_privacy_exclusions = [&delegate] {
        if (delegate.hooks.open_privacy) delegate.hooks.open_privacy();
      };
      slot->on_open_agent_connections = [&delegate] {
        if (delegate.hooks.show_connections) delegate.hooks.show_connections();
      };
      slot->shortcut_taken = [&delegate] { return delegate.hotkey_taken(); };
    }
    return *slot;
  };
  WindowHooks& h = delegate.hooks;
  h.open_ask = [panel] { panel().toggle(); };
  h.open_inbox = [panel] { panel().show_inbox(); };
  h.open_entity = [panel](std::int64_t id, const QString& label, const QString& kind, std::int64_t sources) {
    panel().show_entity(id, label, kind, sources);
  };
  h.update_capture_status = [panel](const QString& text) { panel().update_capture_status(text); };
  // The handler installed before this one is captured and still runs after the panel suppresses
  // itself, so the two handlers chain instead of replacing each other.
  h.suppress_for_presentation = [panel, earlier = h.suppress_for_presentation] {
    panel().suppress_for_presentation();
    if (earlier) earlier();
  };
  // A zero-delay timer defers the first-run page until the event loop runs, after wiring has
  // finished.
  if (switch_on("VESK_FIRST_RUN_PREVIEW")) QTimer::singleShot(0, &delegate, [panel] { panel().show_first_run(); });
}

}  // namespace vesk_app::ask
