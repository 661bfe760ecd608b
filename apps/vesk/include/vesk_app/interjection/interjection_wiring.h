#pragma once
// Connects the interjection controller to the application delegate: made on first use with the
// delegate's client, started once the user is onboarded, opened from the menu, told of
// Presentation Mode, and reporting the held-back count to the menu.

#include <memory>

#include "vesk_app/app_delegate.h"
#include "vesk_app/interjection/interjection_controller.h"

namespace vesk_app::interjection {

// Sets the delegate's hooks; `slot` must outlive the delegate's use of them. Call before launch.
void wire_interjections(AppDelegate& delegate, std::unique_ptr<InterjectionController>& slot);

}  // namespace vesk_app::interjection
