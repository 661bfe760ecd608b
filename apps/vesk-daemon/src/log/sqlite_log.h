#pragma once
// SQLite's and SQLCipher's own messages, sent through the log facade instead of straight to a file.

namespace vesk_daemon {

// Once per process, before any database connection opens: SQLite's error log and SQLCipher's log
// both become log events. What cannot be routed is reported as a warning and left as it was.
void route_sqlite_logs();

}  // namespace vesk_daemon
