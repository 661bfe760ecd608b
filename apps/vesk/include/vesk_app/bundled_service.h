#pragma once
// Registration at launch: the daemon program that sits beside the application as a systemd user
// unit, and the application itself as a login item (an XDG autostart entry). A daemon installed
// from the command line takes precedence: then nothing is registered.

#include <QString>
#include <QStringList>
#include <filesystem>
#include <functional>

namespace vesk_app {

// What registration needs from the system, replaceable in tests.
struct ServiceHost {
  // Runs `systemctl --user ARGS...` and waits; true when it exited with status 0.
  std::function<bool(const QStringList& args)> systemctl;
  // Shows a modal message (title, informative text); returns when it is closed.
  std::function<void(const QString& title, const QString& text)> alert;
  // Whether a daemon answers on the control socket now. One that answers is a running service,
  // however it was started (a session without a systemd user manager can register nothing).
  std::function<bool()> daemon_answers;
  static ServiceHost system();
};

struct ServicePaths {
  std::filesystem::path daemon_program;      // the daemon beside this executable
  std::filesystem::path app_program;         // this executable
  std::filesystem::path own_unit;            // the unit this application registers
  std::filesystem::path command_line_units;  // the folder where the command line's installer writes its unit
  std::filesystem::path autostart_entry;     // the login item
  // From this executable's place and HOME / XDG_CONFIG_HOME / XDG_DATA_HOME.
  static ServicePaths for_this_program();
};

inline constexpr const char* kServiceName = "com.vesk.veskd.service";
inline constexpr const char* kRegisteredVersionKey = "VeskRegisteredServiceVersion";

// Makes sure the unit is registered for this build and the login item exists. `version` names
// the running build. A registration that fails is reported to the user only when no daemon
// answers either. The result is true on a first launch: the unit was not registered and no
// version had ever been recorded.
bool prepare_bundled_service(const ServicePaths& paths, const QString& version, const ServiceHost& host);

// The running build's version: its executable's modification time in seconds, as text.
QString build_version(const std::filesystem::path& program);

}  // namespace vesk_app
