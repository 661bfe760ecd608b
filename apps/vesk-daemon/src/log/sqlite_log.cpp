// SQLite's error log and SQLCipher's log as log facade events.
//
// SQLite hands its log to a callback. SQLCipher can only write to a file, so it is given the write
// end of a pipe, and one reader thread turns each line it writes into an event.
#include "log/sqlite_log.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "vesk_base/log.h"
#include "vesk_base/unique_fd.h"

namespace vesk_daemon {
namespace {

using vesk_base::log::Level;

void on_sqlite_log(void*, int code, const char* message) {
  const int primary = code & 0xff;
  // A changed schema is retried by SQLite itself; it is no news.
  const Level level = primary == SQLITE_NOTICE ? Level::info : primary == SQLITE_SCHEMA ? Level::debug : Level::warn;
  vesk_base::log::emit(level, "sqlite", {{"code", std::to_string(code)}, {"text", message ? message : ""}});
}

// SQLCipher writes "{date} {time}: {LEVEL} {SOURCE} {text}".
void emit_sqlcipher_line(std::string_view line) {
  if (auto at = line.find(": "); at != std::string_view::npos) line.remove_prefix(at + 2);
  Level level = Level::warn;
  const auto word_end = line.find(' ');
  const std::string_view word = line.substr(0, word_end);
  if (word == "ERROR") level = Level::error;
  else if (word == "INFO") level = Level::info;
  else if (word == "DEBUG" || word == "TRACE") level = Level::debug;
  vesk_base::log::emit(level, "sqlcipher", {{"text", std::string(line)}});
}

void read_sqlcipher_lines(vesk_base::UniqueFd pipe) {
  std::string pending;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(pipe.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    pending.append(buffer, static_cast<std::size_t>(n));
    for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
      emit_sqlcipher_line(std::string_view(pending).substr(0, end));
      pending.erase(0, end + 1);
    }
  }
}

// SQLCipher opens the file it is given without close-on-exec; its descriptor of our pipe gets it
// afterwards, so that no program the daemon starts inherits the log.
void close_on_exec_copies_of(int fd) {
  struct stat ours {};
  if (::fstat(fd, &ours) != 0) return;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    int other = -1;
    try {
      other = std::stoi(entry.path().filename().string());
    } catch (...) {
      continue;
    }
    struct stat theirs {};
    if (other == fd || ::fstat(other, &theirs) != 0) continue;
    if (theirs.st_dev == ours.st_dev && theirs.st_ino == ours.st_ino) ::fcntl(other, F_SETFD, FD_CLOEXEC);
  }
}

bool route_sqlcipher_log() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return false;
  vesk_base::UniqueFd read_end(ends[0]);
  vesk_base::UniqueFd write_end(ends[1]);

  sqlite3* db = nullptr;
  if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return false;
  }
  const std::string pragma = "PRAGMA cipher_log = '/proc/self/fd/" + std::to_string(write_end.get()) + "'";
  const bool set = sqlite3_exec(db, pragma.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  if (!set) return false;
  close_on_exec_copies_of(write_end.get());
  // The reader lives as long as the process; SQLCipher keeps the pipe's write end open as long.
  std::thread(read_sqlcipher_lines, std::move(read_end)).detach();
  return true;
}

}  // namespace

void route_sqlite_logs() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (sqlite3_config(SQLITE_CONFIG_LOG, on_sqlite_log, nullptr) != SQLITE_OK)
      vesk_base::log::warn("sqlite log not routed: a connection was opened before the daemon's log was set up");
    if (!route_sqlcipher_log()) vesk_base::log::warn("sqlcipher log not routed; it keeps writing to standard error");
  });
}

}  // namespace vesk_daemon
