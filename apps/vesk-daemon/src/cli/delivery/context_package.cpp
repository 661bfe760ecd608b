// Everything stored about one delivered context package.
#include <fmt/format.h>

#include "cli/delivery/debug_values.h"
#include "cli/delivery/open_databases.h"
#include "vesk_base/try.h"
#include "vesk_base/unicode.h"
#include "vesk_daemon/cli/delivery_commands.h"
#include "vesk_engine_store/package.h"
#include "vesk_store/profiles/delivery_outcome.h"
#include "vesk_store/semantic/work_scope.h"

namespace vesk_daemon::cli::commands {

Result<void> handle_context_package_command(std::span<const std::string> arguments) {
  namespace dv = debug_values;
  if (arguments.size() < 2 || vesk_base::unicode::trim(arguments[1]).empty()) {
    return std::unexpected(Error("usage: veskd context-package <package-id>"));
  }
  // Looked up exactly as given: a package id never has blanks around it.
  const std::string& package_id = arguments[1];
  auto engine = VESK_TRY(open_delivery_database());
  const auto inspected = VESK_TRY(engine.inspect_package(package_id));
  if (!inspected) return std::unexpected(Error("no such delivered context package"));
  const auto& package = *inspected;
  auto store = VESK_TRY(open_main_readonly());
  const auto scope = VESK_TRY(store.work_scope(package.scope_key_hash));

  fmt::print("package              {}\n", package.package_id);
  fmt::print("scope hash           {}\n", package.scope_key_hash);
  if (!scope) {
    fmt::print("scope                unavailable (forgotten or not yet reconciled)\n");
  } else {
    fmt::print("scope actor          {} / {}\n", scope->actor_kind, dv::of(scope->actor_id));
    fmt::print("scope objective      {}\n", dv::of(scope->objective));
    fmt::print("scope specificity    {}\n", scope->specificity);
    fmt::print("scope session        {}\n", dv::of(scope->session_id));
    fmt::print("scope project/task   {} / {}\n", dv::of(scope->project_node_id), dv::of(scope->task_node_id));
    fmt::print("scope incident       {}\n", dv::of(scope->incident_node_id));
  }
  fmt::print("compiler / policy    {} / {}\n", package.compiler_version, package.policy_version);
  fmt::print("created / expires    {} / {}\n", package.created_at_ms,
             package.expires_at_ms ? std::to_string(*package.expires_at_ms) : "never");
  fmt::print("token cost           {}\n", package.token_cost);
  fmt::print("nodes                {}\n", dv::list(package.node_ids));
  fmt::print("states               {}\n", dv::list(package.state_ids));
  fmt::print("frames               {}\n", dv::list(package.frame_ids));
  fmt::print("session messages     {}\n", dv::list(package.message_ids));
  fmt::print("sightings            {}\n", dv::list(package.sighting_ids));
  fmt::print("contradictions       {}\n", dv::list(package.contradiction_ids));
  fmt::print("transitions          {}\n", dv::list(package.transition_ids));
  fmt::print("omissions            {}\n", dv::list(package.omissions, [](const auto& omission) {
               return dv::of(std::tuple(omission.reason, omission.count));
             }));
  fmt::print("deliveries           {}\n", dv::list(package.deliveries, [](const auto& delivery) {
               return dv::of(std::tuple(delivery.destination, delivery.route_reason, delivery.delivered_at_ms));
             }));
  fmt::print("features             {}\n",
             dv::list(package.features, [](const auto& feature) { return vesk_engine_store::debug(feature); }));
  fmt::print("receipts             {}\n", dv::list(package.receipts, [](const auto& receipt) {
               return dv::of(std::tuple(receipt.route, receipt.reason_code, receipt.decided_at_ms));
             }));
  const auto outcomes = VESK_TRY(store.delivery_outcomes_for_package(package_id));
  fmt::print("outcomes             {}\n", dv::list(outcomes, [](const auto& outcome) {
               return dv::of(std::tuple(outcome.destination, outcome.outcome, outcome.observed_at_ms));
             }));
  return {};
}

}  // namespace vesk_daemon::cli::commands
