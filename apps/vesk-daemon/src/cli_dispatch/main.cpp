// The process entry: the panic line first, then the run, then the exit status and error report.
#include <string>
#include <vector>

#include "vesk_daemon/entry.h"
#include "vesk_daemon/panic.h"
#include "vesk_daemon/status_line.h"

namespace vesk_daemon {

std::string error_report(const Error& error) {
  std::string report = "[veskd] " + error.text() + "\n";
  for (const Error* cause = error.cause(); cause != nullptr; cause = cause->cause())
    report += "[veskd]   caused by: " + cause->text() + "\n";
  return report;
}

int main(int argc, char** argv) {
  install_panic_hook();
  // Arguments are taken as the bytes they are; a word that is not valid UTF-8 names no command.
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  auto result = run(args);
  if (result) return 0;
  write_stderr_locked(error_report(result.error()));
  return 1;
}

}  // namespace vesk_daemon
