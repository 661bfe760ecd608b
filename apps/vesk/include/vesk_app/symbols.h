#pragma once
// The small painted symbols of the exclusion lists: an application, a missing application, a
// website and a window title, in the palette of the moment.

#include <QIcon>

namespace vesk_app::symbols {

QIcon application();
QIcon missing_application();  // a dashed outline
QIcon website();              // a globe
QIcon window_title();         // a window with lines of text

}  // namespace vesk_app::symbols
