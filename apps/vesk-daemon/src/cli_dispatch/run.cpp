// Dispatch: the command a first argument names, or else the daemon.
#include <utility>

#include "vesk_daemon/cli/delivery_commands.h"
#include "vesk_daemon/cli/diagnostics.h"
#include "vesk_daemon/cli/doctor.h"
#include "vesk_daemon/cli/golden.h"
#include "vesk_daemon/cli/install.h"
#include "vesk_daemon/cli/key_commands.h"
#include "vesk_daemon/cli/maintenance_commands.h"
#include "vesk_daemon/cli/operator_proxy.h"
#include "vesk_daemon/cli/tier_commands.h"
#include "vesk_daemon/cli/uninstall.h"
#include "vesk_daemon/entry.h"
#include "vesk_daemon/run_daemon.h"

namespace vesk_daemon {
namespace {

// This text is the whole error that the answer-key command returns.
constexpr std::string_view kAnswerKeyRefused = "Answers are provided by Vesk; provider keys are not accepted.";

}  // namespace

// Both an empty list and a first word that command_word does not match go to run_daemon with the
// full list.
Result<void> run(std::span<const std::string> args) {
  if (args.empty()) return run_daemon(args);
  const auto command = command_word(args.front());
  // An unknown word or a run length in seconds starts the daemon.
  if (!command) return run_daemon(args);
  switch (*command) {
    case Command::answer_key:
      // Never reads a key: the answer service's credential is the installation's own.
      return std::unexpected(Error(std::string(kAnswerKeyRefused)));
    case Command::install:
      return cli::install::handle_install_command(args);
    case Command::uninstall:
      return cli::install::handle_uninstall_command(args);
    case Command::doctor:
      return cli::diagnostics::handle_doctor_command();
    case Command::embed_key:
      // These three commands share one handler and differ only in the key name and the label
      // passed to it.
      return cli::commands::handle_key_command("vesk.embed.provider", "cloud clustering");
    case Command::relate_key:
      return cli::commands::handle_key_command("vesk.relate.provider", "relation extraction");
    case Command::service_token:
      return cli::commands::handle_key_command("vesk.service.access", "Vesk service access (operator provisioning)");
    case Command::dedupe:
      return cli::commands::handle_dedupe_command(args);
    case Command::backfill:
      return cli::commands::handle_backfill_command();
    case Command::forget_session:
      return cli::commands::handle_forget_session_command(args);
    case Command::lifecycle_review:
      return cli::commands::handle_lifecycle_review_command(args);
    case Command::migrate:
      return cli::commands::handle_migrate_command(args);
    case Command::inject:
      return cli::commands::handle_inject_command(args);
    case Command::context_package:
      return cli::commands::handle_context_package_command(args);
    case Command::policy_status:
      return cli::commands::handle_policy_status_command();
    case Command::answers:
      // These four handlers receive the arguments after the command word. Most of the others
      // receive the whole list, word included.
      return cli::commands::handle_answers_command(args.subspan(1));
    case Command::profile:
      return cli::commands::handle_profile_command(args.subspan(1));
    case Command::relations:
      return cli::commands::handle_relations_command(args.subspan(1));
    case Command::embeddings:
      return cli::commands::handle_embeddings_command(args.subspan(1));
    case Command::golden:
      return cli::golden::handle_golden_command(args);
    case Command::operator_answer_proxy:
      return cli::commands::handle_operator_proxy_command(args);
    case Command::ax_check:
      // The ax-check handler gives no result here, so this command always reports success.
      cli::diagnostics::handle_ax_check_command();
      return {};
  }
  // Every case above returns, so this is reached only if *command holds a value that no case
  // names.
  std::unreachable();
}

}  // namespace vesk_daemon
