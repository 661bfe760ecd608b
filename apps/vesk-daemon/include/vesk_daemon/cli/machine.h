#pragma once
// What the install commands take from the machine: HOME, PATH, the user's shell, and the service
// manager and system-wide command folder (the uninstall system). Tests replace each part.

#include <filesystem>
#include <optional>
#include <string>

#include "vesk_store/uninstall/system.h"

namespace vesk_daemon::cli {

struct Machine {
  std::optional<std::filesystem::path> home;  // HOME; none when it is not set
  std::optional<std::string> path_variable;   // PATH
  std::optional<std::string> shell;           // SHELL
  // Runs systemctl; its system_command_link names the system-wide command folder.
  vesk_store::uninstall::System system;

  // The process's own environment.
  static Machine from_environment();
};

}  // namespace vesk_daemon::cli
