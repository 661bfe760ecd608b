// The coding agents connected to this memory, from the user's files: no lock, no database.
#include <cstdlib>

#include "socket/reads/agent_connections.h"
#include "socket/socket_answerer.h"
#include "vesk_base/unicode.h"
#include "vesk_daemon/cli/agent_files.h"
#include "vesk_daemon/cli/install.h"
#include "vesk_proto/replies_status.h"

namespace vesk_daemon::socket {

Response SocketAnswerer::connections() {
  // An unset or non-UTF-8 HOME is taken as empty: the paths are then relative.
  const char* home_variable = std::getenv("HOME");
  std::filesystem::path home;
  if (home_variable != nullptr && vesk_base::unicode::is_valid_utf8(home_variable)) home = home_variable;
  std::filesystem::path bridge;
  if (auto program = cli::install::own_program_path(); program && program->has_parent_path()) {
    bridge = program->parent_path() / cli::kBridgeProgram;
  }
  return Response(Response::Connections{reads::agent_connections(home, bridge)});
}

}  // namespace vesk_daemon::socket
