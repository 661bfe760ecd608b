#pragma once
// The user's switch for presenting or sharing the screen: while it is on, every window of the
// application stays out of sight, except a running modal dialog. The switch is the stored user
// default itself, read at every use, so it survives restarts.

#include <QObject>

class QWindow;

namespace vesk_app {

class PresentationMode : public QObject {
  Q_OBJECT
 public:
  static PresentationMode& shared();
  static constexpr const char* kKey = "vesk.presentation_mode.enabled";

  bool is_enabled() const;
  // Nothing happens (and nothing is signalled) when the value is unchanged. Switching on ends a
  // running modal dialog and hides every window; switching off shows nothing again.
  void set_enabled(bool on);

 signals:
  void changed();

 private:
  PresentationMode();
  void window_came_forward(QWindow* window);
};

}  // namespace vesk_app
