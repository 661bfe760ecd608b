#pragma once
// Opening the daemon's diagnostics in a terminal window.

#include <QString>
#include <QStringList>
#include <filesystem>
#include <functional>

namespace vesk_app {

// Starts a program detached; true when it started.
using Launcher = std::function<bool(const QString& program, const QStringList& args)>;
Launcher detached_launcher();

// Runs `DAEMON doctor` in the desktop's terminal emulator and keeps the report on screen until the
// user presses Return or closes the window: a terminal closes as soon as its command ends. The
// daemon path reaches the shell as a positional argument, never inside the script, so no character
// of it is read as a command. A failure to start the terminal is ignored; nothing is read back.
void run_doctor(const std::filesystem::path& daemon_program, const Launcher& launch);

// The shell script the terminal runs; the daemon path is its first argument.
inline constexpr const char* kDoctorScript =
    "\"$1\" doctor; printf '\\n%s' 'Press Return to close this window.'; read -r _";

}  // namespace vesk_app
