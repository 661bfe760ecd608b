// Registering the daemon's systemd user unit and the login item.
#include "vesk_app/bundled_service.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QSaveFile>
#include <cstdlib>
#include <system_error>

#include "vesk_app/user_defaults.h"
#include "vesk_proto/client.h"
#include "vesk_proto/socket_path.h"

namespace vesk_app {
namespace {

namespace fs = std::filesystem;
namespace proto = vesk_server::proto;

// Returns the variable only when it is set and absolute, so an unset, empty or relative value
// falls back; for example XDG_CONFIG_HOME="cfg" yields the fallback home/.config.
fs::path env_dir(const char* name, const fs::path& fallback) {
  const char* v = std::getenv(name);
  if (v != nullptr && v[0] == '/') return v;
  return fallback;
}

bool present(const fs::path& p) {
  // The error_code overload makes an unreadable location count as absent instead of throwing.
  std::error_code ec;
  return fs::exists(p, ec);
}

// Desktop-entry and unit values: a path is quoted so that blanks and specials stay one argument.
QString quoted(const fs::path& p) {
  QString s = QString::fromStdString(p.string());
  // Backslashes are doubled before quotes are escaped, so the backslash added in front of a quote
  // is not doubled again; for example a"b becomes "a\"b" with its outer quotes.
  s.replace(QLatin1String("\\"), QLatin1String("\\\\")).replace(QLatin1String("\""), QLatin1String("\\\""));
  return QLatin1Char('"') + s + QLatin1Char('"');
}

bool write_file(const fs::path& path, const QString& text) {
  std::error_code ec;
  // A failure here is ignored on purpose: the open below then fails and the function reports
  // false.
  fs::create_directories(path.parent_path(), ec);
  // QSaveFile writes to a temporary file and replaces the target only on commit(), so a failed
  // write leaves any previous file as it was.
  QSaveFile file(QString::fromStdString(path.string()));
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(text.toUtf8());
  return file.commit();
}

QString unit_text(const ServicePaths& paths) {
  // WantedBy=default.target is what lets `enable` link the unit so that it starts with the user's
  // session; Restart=on-failure restarts the daemon only after an unclean exit.
  return QStringLiteral("[Unit]\nDescription=Vesk memory daemon\n\n[Service]\nExecStart=%1\nRestart=on-failure\n\n"
                        "[Install]\nWantedBy=default.target\n")
      .arg(quoted(paths.daemon_program));
}

QString autostart_text(const ServicePaths& paths) {
  return QStringLiteral("[Desktop Entry]\nType=Application\nName=Vesk\nExec=%1\nX-GNOME-Autostart-enabled=true\n")
      .arg(quoted(paths.app_program));
}

const char* const kFailureTitle = "Vesk couldn\u2019t start its background service";
const char* const kFailureText =
    "Reinstall Vesk and open it again. If you just updated, quit and reopen Vesk to retry.";

enum class Status { not_registered, enabled };

Status unit_status(const ServicePaths& paths, const ServiceHost& host) {
  // Counts as enabled only when this program's own unit file exists and systemctl reports the
  // service enabled; a disabled unit, a unit enabled from another file, or a failing systemctl all
  // count as not registered.
  if (!present(paths.own_unit)) return Status::not_registered;
  return host.systemctl({"is-enabled", "--quiet", kServiceName}) ? Status::enabled : Status::not_registered;
}

bool register_unit(const ServicePaths& paths, const ServiceHost& host) {
  // The steps run in order and stop at the first failure: daemon-reload makes systemd read the new
  // file before `enable --now` links and starts it.
  return write_file(paths.own_unit, unit_text(paths)) && host.systemctl({"daemon-reload"}) &&
         host.systemctl({"enable", "--now", kServiceName});
}

// The failure alert, unless a daemon answers all the same: then the service runs, and saying it
// could not start would be false.
void report_failure(const ServiceHost& host) {
  // daemon_answers may be left empty in a host, so it is tested before it is called.
  if (host.daemon_answers && host.daemon_answers()) return;
  host.alert(kFailureTitle, kFailureText);
}

bool unregister_unit(const ServicePaths& paths, const ServiceHost& host) {
  // Stopping and disabling must succeed first; otherwise the file stays and false is returned.
  if (!host.systemctl({"disable", "--now", kServiceName})) return false;
  std::error_code ec;
  // fs::remove on a file that is already gone returns false without setting ec, so a missing unit
  // still counts as removed.
  fs::remove(paths.own_unit, ec);
  return !ec && host.systemctl({"daemon-reload"});
}

}  // namespace

ServiceHost ServiceHost::system() {
  ServiceHost host;
  host.systemctl = [](const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("systemctl"), QStringList{QStringLiteral("--user")} + args);
    // A process that cannot start or runs past 30 seconds makes waitForFinished return false,
    // which counts as failure.
    if (!p.waitForFinished(30'000)) return false;
    // A crash counts as failure even if an exit code is available; only a normal exit with code 0
    // succeeds.
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  };
  host.alert = [](const QString& title, const QString& text) {
    QMessageBox box;
    // Plain text keeps the title and text from being read as rich text.
    box.setTextFormat(Qt::PlainText);
    box.setText(title);
    box.setInformativeText(text);
    box.exec();
  };
  host.daemon_answers = [] {
    auto path = vesk_server::default_socket_path();
    // No socket path means no daemon answers; otherwise a reply to Hello must come within two
    // seconds.
    return path && vesk_server::request(*path, proto::Request(proto::Request::Hello{}), std::chrono::seconds(2)).has_value();
  };
  return host;
}

ServicePaths ServicePaths::for_this_program() {
  const char* home_env = std::getenv("HOME");
  // With HOME unset the defaults become relative paths such as ".config", unless the XDG variables
  // give absolute ones.
  const fs::path home = home_env != nullptr ? home_env : "";
  const fs::path config = env_dir("XDG_CONFIG_HOME", home / ".config");
  const fs::path data = env_dir("XDG_DATA_HOME", home / ".local" / "share");
  ServicePaths paths;
  paths.app_program = QCoreApplication::applicationFilePath().toStdString();
  // The daemon is expected beside the running executable.
  paths.daemon_program = paths.app_program.parent_path() / "vesk-daemon";
  // The command line's installer writes to the user's own unit folder; ours lives in the data
  // folder that systemd also searches, so the two never overwrite each other.
  paths.command_line_units = config / "systemd" / "user";
  // The unit goes under the data folder, not the config folder that command_line_units names.
  paths.own_unit = data / "systemd" / "user" / kServiceName;
  paths.autostart_entry = config / "autostart" / "com.vesk.app.desktop";
  return paths;
}

QString build_version(const fs::path& program) {
  const QFileInfo info(QString::fromStdString(program.string()));
  if (!info.exists()) return {};
  // The version is the file's modification time in whole seconds, so replacing the binary changes
  // it; a missing file gives an empty string.
  return QString::number(info.lastModified().toSecsSinceEpoch());
}

bool prepare_bundled_service(const ServicePaths& paths, const QString& version, const ServiceHost& host) {
  if (!present(paths.daemon_program)) return false;
  // When a unit from the command-line installer or a unit with the other name listed here exists,
  // this leaves registration alone and returns false.
  if (present(paths.command_line_units / kServiceName) || present(paths.command_line_units / "com.qiv.qivd.service"))
    return false;

  const Status status = unit_status(paths, host);
  const auto recorded = UserDefaults::text(kRegisteredVersionKey);
  // first is true only when no unit is enabled and no version was ever recorded; a fresh install
  // returns true, and later launches with the same version find the unit enabled and return false.
  const bool first = status == Status::not_registered && !recorded;

  bool registered = status == Status::enabled;
  // An enabled unit whose recorded version differs, or has none, is torn down and registered
  // again, so the unit text follows the current program paths.
  if (registered && recorded != version) {
    if (!unregister_unit(paths, host)) {
      report_failure(host);
      return false;
    }
    registered = false;
  }
  if (!registered && !register_unit(paths, host)) {
    report_failure(host);
    // After a failed registration, the result is still the first-run flag; only a failed
    // unregister returns false whatever first is.
    return first;
  }
  // An existing autostart entry is kept as it is; the entry is written only when it is missing.
  if (!present(paths.autostart_entry) && !write_file(paths.autostart_entry, autostart_text(paths))) {
    report_failure(host);
    return first;
  }
  // The version is recorded only after every step succeeded, so a failure leaves it unrecorded or
  // stale and the next launch tries again.
  UserDefaults::set(kRegisteredVersionKey, version);
  return first;
}

}  // namespace vesk_app
