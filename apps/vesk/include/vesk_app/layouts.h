#pragma once
// Taking views out of a window that is rebuilt while one of its own controls may be the sender
// of the signal being handled: a view leaves its window at once and is deleted later.

class QLayout;
class QWidget;

namespace vesk_app {

// Hidden, out of its parent (no search of the window finds it again), deleted when control
// returns to the event loop.
void retire(QWidget* widget);
// Retires every view of the layout and removes every item, nested layouts included.
void empty_layout(QLayout* layout);

}  // namespace vesk_app
