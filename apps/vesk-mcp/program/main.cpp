// vesk-mcp: the MCP server a coding agent starts; speaks JSON-RPC on standard input and output.
#include <signal.h>
#include <unistd.h>

#include "vesk_mcp/serve.h"
#include "vesk_mcp/socket_backend.h"
#include "vesk_proto/socket_path.h"

namespace vesk_mcp {

int main() {
  // A closed output must show up as a broken-pipe write error, not end the process by a signal.
  ::signal(SIGPIPE, SIG_IGN);
  auto path = vesk_server::default_socket_path();
  if (!path) {
    static constexpr char kLine[] = "vesk-mcp: cannot locate the control socket\n";
    (void)!::write(STDERR_FILENO, kLine, sizeof kLine - 1);
    return 1;
  }
  SocketBackend backend(std::move(*path));
  return serve(STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO, backend);
}

}  // namespace vesk_mcp

int main() { return vesk_mcp::main(); }
