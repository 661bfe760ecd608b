#pragma once
// The system-wide shortcut Alt+Space: one registration per process, the action run on the GUI
// thread, and a false result when another client already holds the shortcut.

#include <functional>
#include <memory>

namespace vesk_app {

class Hotkey {
 public:
  Hotkey();
  ~Hotkey();
  Hotkey(const Hotkey&) = delete;
  Hotkey& operator=(const Hotkey&) = delete;

  // Installs `action` (replacing an earlier one) and grabs Alt+Space on the X display the
  // application runs on; true when the grab succeeded. Without an X display, false.
  bool register_action(std::function<void()> action);

  struct Grab;

 private:
  std::function<void()> action_;
  std::unique_ptr<Grab> grab_;
};

// The line written to standard error when the shortcut is taken.
inline constexpr const char* kHotkeyTakenMessage =
    "[vesk-app] could not register Alt+Space; another app owns it. Use the menu.\n";

}  // namespace vesk_app
