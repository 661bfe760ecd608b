#pragma once
// The daemon's log subscriber: library events of level info and above as "[veskd] " lines.

#include <optional>
#include <string>

#include "vesk_base/log.h"

namespace vesk_daemon {

// Installs the line writer as the log facade's subscriber, once per process; a subscriber that is
// already installed stays and the new one is dropped. Also sends SQLite's and SQLCipher's own
// messages through it, so call it before any database connection opens. Gives whether it installed.
bool install_log_subscriber();

// The line an event becomes ("[veskd] warn: gc slow ms=1200\n"), or none for debug events.
std::optional<std::string> log_line(const vesk_base::log::Event& event);

}  // namespace vesk_daemon
