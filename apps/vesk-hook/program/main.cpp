// vesk-hook: Claude Code's session-start command. Prints the agent context for the session's
// working folder; prints nothing, and still succeeds, when there is none or no daemon answers.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "vesk_hook/hook.h"
#include "vesk_proto/socket_path.h"

namespace vesk_hook {
namespace {

std::string read_input() {
  std::string text;
  char buffer[16384];
  while (text.size() < kMaxInputBytes) {
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

void write_all(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

int main() {
  // A reader that has gone away must not end the hook by a signal.
  ::signal(SIGPIPE, SIG_IGN);
  const std::string input = read_input();
  const auto socket = vesk_server::default_socket_path();
  if (!socket) return 0;
  write_all(context_for(input, *socket));
  return 0;
}

}  // namespace
}  // namespace vesk_hook

int main() { return vesk_hook::main(); }
