#pragma once
// SQLite's own messages through the log facade, and SQLCipher's kept off standard error.

namespace vesk_daemon {

// Once per process, before any database connection opens: SQLite's error log becomes log events,
// and SQLCipher's own log is switched off. SQLCipher can only write its log to a file, through a
// buffered stream that nothing flushes, so it cannot be turned into timely events; the failures it
// reports reach the log anyway, as the SQLite errors they cause. What cannot be set up is reported
// as a warning.
void route_sqlite_logs();

}  // namespace vesk_daemon
