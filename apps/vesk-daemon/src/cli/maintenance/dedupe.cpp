// Reviewing duplicate-node proposals through the running daemon, and merging what a rule settles.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>

#include "vesk_daemon/cli/maintenance_commands.h"
#include "vesk_proto/client.h"
#include "vesk_proto/socket_path.h"

namespace vesk_daemon::cli::commands {

Result<void> handle_dedupe_command(std::span<const std::string> arguments) {
  using vesk_server::proto::Request;
  using vesk_server::proto::Response;
  // "--apply" counts at any position among the arguments, not only right after the command.
  const bool apply = std::ranges::find(arguments, "--apply") != arguments.end();
  auto socket = vesk_server::default_socket_path();
  if (!socket) return std::unexpected(Error(socket.error().message));
  // Merging takes the daemon's writer; there is no way around it.
  auto reply = vesk_server::request(*socket, Request::Dedupe{apply}, std::chrono::seconds(120));
  if (!reply) return std::unexpected(Error(reply.error().message));
  const auto* found = reply->get_if<Response::Dedupe>();
  // A reply of another kind is printed for debugging and still returns success.
  if (!found) {
    fmt::print("unexpected reply: {}\n", reply->debug());
    return {};
  }
  // Each proposal prints as the kept node, the other node, then the reason, in the order the
  // daemon sent them.
  for (const auto& [kept, other, reason] : found->pairs) fmt::print("  {}\n  {}\n    {}\n\n", kept, other, reason);
  if (found->pairs.empty()) fmt::print("Nothing here is mechanically decidable.\n");
  if (apply) {
    fmt::print("{} merged.\n", found->merged);
    // A stale pair lost its other side to an earlier merge in the same pass, so a second run can
    // settle it.
    if (found->stale > 0) {
      fmt::print(
          "{} could not be applied because the other side had already been merged in this pass — run it again to "
          "finish them.\n",
          found->stale);
    }
  } else {
    fmt::print("{} pair(s) would be merged.\n", found->pairs.size());
    fmt::print("Nothing has changed. Run `veskd dedupe --apply` to do it.\n");
  }
  // Printed in both modes: the proposals left for the user are the same whether or not anything
  // was merged.
  fmt::print("\n{} proposal(s) are left for you — the ones no rule can settle.\n", found->left_for_you);
  return {};
}

}  // namespace vesk_daemon::cli::commands
