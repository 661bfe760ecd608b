#pragma once
// Where a window of the application first appears: in the middle of the screen, not wherever a
// window manager finds room beside the windows already open.

class QWidget;

namespace vesk_app {

// Moves the window (at its current size) to the middle of the primary screen's available area.
void centre_on_screen(QWidget* window);

}  // namespace vesk_app
