// The desktop application `vesk`: a status item with its menu, no main window.
#include <csignal>
#include <cstdio>

#include <QApplication>

#include "vesk_app/app_delegate.h"
#include "vesk_app/ask/ask_wiring.h"
#include "vesk_app/environment.h"
#include "vesk_app/interjection/interjection_wiring.h"
#include "vesk_app/interjection/self_checks.h"
#include "vesk_app/settings_windows.h"
#include "vesk_app/single_instance.h"
#include "vesk_app/user_defaults.h"

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  if (vesk_app::switch_on("VESK_INTERJECTION_SELFCHECK")) return vesk_app::interjection::run_self_checks();
  QApplication app(argc, argv);
  // The identifier names the application on X11 (its windows' WM_CLASS class), so the privacy rules
  // that keep our own windows out of capture recognise them; the display name is what users read.
  QApplication::setApplicationName(QStringLiteral("com.vesk.app"));
  QGuiApplication::setApplicationDisplayName(QStringLiteral("Vesk"));
  QGuiApplication::setDesktopFileName(QStringLiteral("com.vesk.app"));
  QApplication::setQuitOnLastWindowClosed(false);
  auto instance = vesk_app::SingleInstance::acquire(vesk_app::UserDefaults::folder() / "app.lock",
                                                    std::chrono::seconds(5));
  if (!instance) {
    std::fputs("[vesk-app] Vesk is already running.\n", stderr);
    return 0;
  }
  vesk_app::AppDelegate delegate;
  vesk_app::SettingsWindows settings(delegate);
  std::unique_ptr<vesk_app::ask::AskWindow> ask;  // made on first use, after the delegate's client
  vesk_app::ask::wire_ask_panel(delegate, ask);
  std::unique_ptr<vesk_app::interjection::InterjectionController> interjections;  // made on first use
  vesk_app::interjection::wire_interjections(delegate, interjections);
  delegate.launch();
  return app.exec();
}
