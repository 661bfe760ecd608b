// The machine as the process's environment describes it.
#include "vesk_daemon/cli/machine.h"

#include <cstdlib>

namespace vesk_daemon::cli {
namespace {

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace

Machine Machine::from_environment() {
  Machine machine;
  machine.home = vesk_store::uninstall::environment_home();
  machine.path_variable = variable("PATH");
  machine.shell = variable("SHELL");
  return machine;
}

}  // namespace vesk_daemon::cli
