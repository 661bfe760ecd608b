// Whether the screen may be captured: on X11 no permission is asked, a display that opens is one.
#pragma once

namespace vesk_daemon {

// True when the X display of $DISPLAY can be opened; never prompts.
bool screen_recording_permitted();

}  // namespace vesk_daemon
