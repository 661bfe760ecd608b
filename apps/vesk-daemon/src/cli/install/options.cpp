// The installer's two options, looked for anywhere in the argument list.
#include <algorithm>

#include "vesk_daemon/cli/install.h"

namespace vesk_daemon::cli::install {

// Options are found at any position. Only the first "--agent" counts, and its value must be the
// very next argument: {"--agent", "--apply"} is an error. With no --agent the agent stays unset,
// meaning every step.
Result<InstallOptions> parse_install_options(std::span<const std::string> args) {
  InstallOptions options;
  options.apply = std::ranges::find(args, "--apply") != args.end();
  const auto agent = std::ranges::find(args, "--agent");
  if (agent == args.end()) return options;
  const auto value = std::next(agent);
  if (value != args.end() && *value == "claude") {
    options.agent = Agent::claude;
  } else if (value != args.end() && *value == "codex") {
    options.agent = Agent::codex;
  } else {
    return std::unexpected(Error("--agent must be codex or claude"));
  }
  return options;
}

}  // namespace vesk_daemon::cli::install
