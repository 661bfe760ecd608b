// The delivery-policy version and the switches learned from the user's outcomes.
#include <fmt/format.h>

#include "cli/delivery/open_databases.h"
#include "vesk_base/try.h"
#include "vesk_daemon/cli/delivery_commands.h"
#include "vesk_daemon/delivery_policy.h"
#include "vesk_engine_store/receipt.h"

namespace vesk_daemon::cli::commands {

Result<void> handle_policy_status_command() {
  auto engine = VESK_TRY(open_delivery_database());
  fmt::print("policy version       {}\n", VESK_TRY(policy_version(engine)));
  const auto params = VESK_TRY(engine.policy_params());
  if (params.empty()) {
    fmt::print("parameters           none — every class may interrupt\n");
    return {};
  }
  for (const auto& param : params) {
    fmt::print("  {:<34} {} (set {}, {})\n", param.key, param.value ? "allow" : "hold", param.set_at_ms, param.source);
  }
  return {};
}

}  // namespace vesk_daemon::cli::commands
