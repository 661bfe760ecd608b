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

// Runs `DAEMON doctor` in the desktop's terminal emulator, the daemon path passed as one argument
// (never through a shell, so no character of the path is read as a command). A failure to start
// the terminal is ignored; nothing is read back.
void run_doctor(const std::filesystem::path& daemon_program, const Launcher& launch);

}  // namespace vesk_app
