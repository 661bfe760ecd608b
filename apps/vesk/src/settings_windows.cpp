// Making the settings windows on first use and wiring them to the delegate.
#include "vesk_app/settings_windows.h"

#include <QAction>

#include "vesk_app/app_delegate.h"
#include "vesk_app/data_window.h"
#include "vesk_app/onboarding_window.h"
#include "vesk_app/privacy_exclusions_window.h"

namespace vesk_app {

SettingsWindows::SettingsWindows(AppDelegate& delegate) : delegate_(delegate) {
  WindowHooks& hooks = delegate.hooks;
  hooks.show_onboarding = [this](bool preview) { onboarding().show(preview); };
  hooks.show_connections = [this] { onboarding().show_connections(); };
  hooks.open_ask_from_guide = [this] { return onboarding_ && onboarding_->open_ask_from_guide(); };
  hooks.open_data = [this] { data().show(); };
  hooks.open_privacy = [this] { privacy().show(); };
  // The ask panel first, then onboarding, the data window and the privacy window.
  hooks.suppress_for_presentation = [this, earlier = hooks.suppress_for_presentation] {
    if (earlier) earlier();
    onboarding().suppress_for_presentation();
    data().suppress_for_presentation();
    privacy().suppress_for_presentation();
  };
}

SettingsWindows::~SettingsWindows() = default;

OnboardingWindow& SettingsWindows::onboarding() {
  if (!onboarding_) {
    onboarding_ = std::make_unique<OnboardingWindow>(delegate_.client());
    onboarding_->on_open_ask = [this] {
      if (delegate_.hooks.open_ask) delegate_.hooks.open_ask();
    };
    onboarding_->on_finished = [this] {
      if (QAction* setup = delegate_.action("setup")) setup->setVisible(false);
      if (delegate_.hooks.start_interjections) delegate_.hooks.start_interjections();
    };
  }
  return *onboarding_;
}

PrivacyExclusionsWindow& SettingsWindows::privacy() {
  if (!privacy_) privacy_ = std::make_unique<PrivacyExclusionsWindow>(delegate_.client());
  return *privacy_;
}

DataWindow& SettingsWindows::data() {
  if (!data_) data_ = std::make_unique<DataWindow>(delegate_.client());
  return *data_;
}

}  // namespace vesk_app
