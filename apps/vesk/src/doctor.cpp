// The diagnostics item's terminal.
#include "vesk_app/doctor.h"

#include <QProcess>

namespace vesk_app {

Launcher detached_launcher() {
  return [](const QString& program, const QStringList& args) { return QProcess::startDetached(program, args); };
}

void run_doctor(const std::filesystem::path& daemon_program, const Launcher& launch) {
  // Debian's alternative names the user's terminal; every terminal it can name takes `-e` followed
  // by the program and its arguments as separate words. "sh" is the script's $0.
  (void)launch(QStringLiteral("x-terminal-emulator"),
               {QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"), QString::fromUtf8(kDoctorScript),
                QStringLiteral("sh"), QString::fromStdString(daemon_program.string())});
}

}  // namespace vesk_app
