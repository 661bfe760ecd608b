#pragma once
// Connects the ask panel to the application delegate: the panel is made on first use with the
// delegate's client and lives as long as `slot`.

#include <memory>

#include "vesk_app/app_delegate.h"
#include "vesk_app/ask/ask_window.h"

namespace vesk_app::ask {

// Sets the delegate's hooks for the shortcut, the menu's "Ask something" and inbox, the capture
// line in the panel's title and Presentation Mode (the panel goes first, then whatever was hooked
// before), and shows the first-run screen when VESK_FIRST_RUN_PREVIEW is on. The panel's
// "Privacy exclusions" opens whatever the delegate's privacy hook opens. Call before launch.
void wire_ask_panel(AppDelegate& delegate, std::unique_ptr<AskWindow>& slot);

}  // namespace vesk_app::ask
