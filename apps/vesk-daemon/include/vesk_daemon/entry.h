#pragma once
// The program's entry: the command words, their dispatch and the error report on exit.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "vesk_daemon/error.h"

namespace vesk_daemon {

// The command words, in the order the dispatcher tests them.
enum class Command : std::uint8_t {
  inject,
  doctor,
  golden,
  dedupe,
  install,
  migrate,
  answers,
  profile,
  ax_check,
  backfill,
  embed_key,
  relations,
  uninstall,
  answer_key,
  embeddings,
  relate_key,
  policy_status,
  service_token,
  forget_session,
  context_package,
  lifecycle_review,
  operator_answer_proxy,
};

// The command a first argument names: exact and case-sensitive; none runs the daemon.
std::optional<Command> command_word(std::string_view first_argument);

// The word of a command ("ax-check" for Command::ax_check).
std::string_view word_of(Command command);

// Runs the command the arguments (after the program name) name, or else the daemon.
Result<void> run(std::span<const std::string> args);

// The lines that report a failed run: the error's text, then one "caused by" line per cause.
std::string error_report(const Error& error);

// The process entry: installs the panic line, runs, reports an error; gives the exit status.
int main(int argc, char** argv);

}  // namespace vesk_daemon
