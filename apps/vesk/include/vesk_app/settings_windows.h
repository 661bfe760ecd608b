#pragma once
// The onboarding, privacy exclusions and data windows of one application: each made on first use
// with the delegate's client and kept for the life of the process, and wired to the delegate's
// menu, shortcut and Presentation Mode.

#include <memory>

namespace vesk_app {

class AppDelegate;
class DataWindow;
class OnboardingWindow;
class PrivacyExclusionsWindow;

class SettingsWindows {
 public:
  // Sets the delegate's hooks for these windows; the delegate must outlive this object, and
  // hooks that were already set (by other windows) keep running first.
  explicit SettingsWindows(AppDelegate& delegate);
  ~SettingsWindows();
  SettingsWindows(const SettingsWindows&) = delete;
  SettingsWindows& operator=(const SettingsWindows&) = delete;

  OnboardingWindow& onboarding();
  PrivacyExclusionsWindow& privacy();
  DataWindow& data();

 private:
  AppDelegate& delegate_;
  std::unique_ptr<OnboardingWindow> onboarding_;
  std::unique_ptr<PrivacyExclusionsWindow> privacy_;
  std::unique_ptr<DataWindow> data_;
};

}  // namespace vesk_app
