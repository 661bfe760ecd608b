// The launch sequence, the start-up retries and the stale-build relaunch.
#include "vesk_app/app_delegate.h"

#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "vesk_app/bundled_service.h"
#include "vesk_app/environment.h"
#include "vesk_app/presentation_mode.h"
#include "vesk_app/user_defaults.h"
#include "vesk_proto/json_write.h"

namespace vesk_app {
namespace {

// Retries stop once attempt 23 has scheduled attempt 24, so there are at most 25 tries; the waits
// run 0.5 s, 1 s, up to 4.5 s, then 5 s fifteen times, about 97.5 s in all.
constexpr int kLastAttempt = 24;
// Holds the program file's modification time, in seconds, of the build already relaunched once
// because the daemon refused its writes.
constexpr const char* kRelaunchedKey = "vesk.relaunched_for_build";

// Half a second per attempt number plus one, capped at five: attempt 0 waits 500 ms, attempt 9 and
// later wait 5000 ms.
int retry_delay_ms(int attempt) { return static_cast<int>(std::min((attempt + 1) * 0.5, 5.0) * 1000); }

// Formats with the protocol's JSON number writer.
std::string debug_number(double v) {
  std::string out;
  vesk_server::proto::write_double(out, v);
  return out;
}

}  // namespace

// confirm is true only when Turn it on is clicked; Cancel, Escape or closing the box gives false.
// inform waits for its single button and returns nothing.
Dialogs Dialogs::modal() {
  Dialogs d;
  d.confirm = [](const QString& title, const QString& text) {
    QMessageBox box;
    box.setTextFormat(Qt::PlainText);
    box.setText(title);
    box.setInformativeText(text);
    QPushButton* on = box.addButton(QStringLiteral("Turn it on"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(on);
    box.exec();
    return box.clickedButton() == on;
  };
  d.inform = [](const QString& title, const QString& text, const QString& button) {
    QMessageBox box;
    box.setTextFormat(Qt::PlainText);
    box.setText(title);
    box.setInformativeText(text);
    box.addButton(button, QMessageBox::AcceptRole);
    box.exec();
  };
  return d;
}

AppDelegate::AppDelegate(ClientTimings timings, Dialogs dialogs, Launcher launcher)
    : client_(timings), dialogs_(std::move(dialogs)), launcher_(std::move(launcher)) {}

AppDelegate::~AppDelegate() = default;

void AppDelegate::launch(const LaunchOptions& options) {
  // Every callback below checks this guarded pointer first, so a reply or timer arriving after the
  // delegate is destroyed does nothing.
  QPointer self(this);
  // 1. The shortcut; the menu's "Ask something" works either way.
  if (options.grab_hotkey) {
    // The guide's hook gets the first claim on the shortcut; the plain ask panel opens only when
    // that hook is unset or returns false.
    const bool grabbed = hotkey_.register_action([self] {
      if (!self) return;
      if (self->hooks.open_ask_from_guide && self->hooks.open_ask_from_guide()) return;
      if (self->hooks.open_ask) self->hooks.open_ask();
    });
    hotkey_taken_ = !grabbed;
    if (!grabbed) std::fputs(kHotkeyTakenMessage, stderr);
  }
  // 2. The status item, drawn unreachable until the watch stream reports.
  item_ = std::make_unique<QSystemTrayIcon>();
  render(CaptureState::unreachable());
  item_->show();
  // Palette changes (light and dark) redraw the item.
  qApp->installEventFilter(this);
  // 3. The debug line.
  if (vesk_environment("VESK_APP_DEBUG")) QTimer::singleShot(1000, this, [this] { write_debug_line(); });
  // 4. The menu.
  build_menu();
  item_->setContextMenu(menu_.get());
  // 5. The stale-build check, skipped by the preview switches.
  if (!switch_on("VESK_ONBOARDING_PREVIEW") && !switch_on("VESK_FIRST_RUN_PREVIEW"))
    client_.send(requests::hello(), [self](std::optional<Reply> r) { if (self) self->quit_if_stale(r); });
  // 6. The capture state, each state followed by a count of the open proposals.
  client_.watch([self](const CaptureState& state) {
    if (!self) return;
    self->render(state);
    // Each new state also asks for up to 200 open proposals and hands the reply to
    // refresh_proposal_count.
    self->client_.send(requests::proposals(200), [self](std::optional<Reply> r) {
      if (self) self->refresh_proposal_count(r);
    });
  });
  // 7. Registration, then the onboarding offer and the interjections.
  bool first = false;
  // first is true only when registration ran and reported a first launch.
  if (options.register_service)
    first = prepare_bundled_service(ServicePaths::for_this_program(),
                                    build_version(QCoreApplication::applicationFilePath().toStdString()),
                                    ServiceHost::system());
  // A first launch by the registration's record opens onboarding unless the daemon already says it
  // was completed: where nothing could be registered, every launch looks like the first.
  if (first)
    client_.needs_onboarding([self](std::optional<bool> needed) {
      // An unknown answer (none) counts as needed; only a definite false keeps onboarding closed.
      if (self && (!needed || *needed) && self->hooks.show_onboarding) self->hooks.show_onboarding(false);
    });
  // Both loops start at attempt 0 and keep retrying on their own until the daemon answers.
  offer_setup_if_needed(0);
  start_interjections_when_onboarded(0);
  // 8 to 12. The preview switches.
  if (switch_on("VESK_ONBOARDING_PREVIEW") && hooks.show_onboarding) hooks.show_onboarding(true);
  if (auto surface = vesk_environment("VESK_SURFACE_PREVIEW")) {
    if (*surface == "data" && hooks.open_data) hooks.open_data();
    if (*surface == "inbox" && hooks.open_inbox) hooks.open_inbox();
    if (*surface == "privacy" && hooks.open_privacy) hooks.open_privacy();
  }
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event) {
  // A palette change redraws the last state in the new colours, and a resized menu is moved back
  // onto the screen; the event always passes on.
  if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) render(last_state_);
  if (watched == menu_.get() && event->type() == QEvent::Resize) keep_menu_on_screen();
  return QObject::eventFilter(watched, event);
}

// A known answer shows or hides the setup row and, when setup is needed and Presentation Mode is
// off, opens onboarding; an unknown answer retries after retry_delay_ms.
void AppDelegate::offer_setup_if_needed(int attempt) {
  client_.needs_onboarding([self = QPointer(this), attempt](std::optional<bool> needed) {
    if (!self) return;
    if (needed) {
      self->action("setup")->setVisible(*needed);
      if (*needed && !PresentationMode::shared().is_enabled() && self->hooks.show_onboarding)
        self->hooks.show_onboarding(false);
      return;
    }
    if (attempt < kLastAttempt)
      QTimer::singleShot(retry_delay_ms(attempt), self, [self, attempt] { if (self) self->offer_setup_if_needed(attempt + 1); });
  });
}

// Starts interjections only once a status reply carries onboarded true; false ends the loop
// without retrying, while a missing reply or member retries.
void AppDelegate::start_interjections_when_onboarded(int attempt) {
  client_.send(requests::status(), [self = QPointer(this), attempt](std::optional<Reply> r) {
    if (!self) return;
    const auto onboarded = r ? bool_member(*r, "onboarded") : std::nullopt;
    if (onboarded) {
      if (*onboarded && self->hooks.start_interjections) self->hooks.start_interjections();
      return;
    }
    if (attempt < kLastAttempt)
      QTimer::singleShot(retry_delay_ms(attempt), self,
                         [self, attempt] { if (self) self->start_interjections_when_onboarded(attempt + 1); });
  });
}

void AppDelegate::quit_if_stale(const std::optional<Reply>& reply) {
  // Acts only on a reply whose writable member is exactly false, and only once per run, since
  // relaunching_ stays set.
  if (!reply || reply->empty() || relaunching_) return;
  const auto writable = bool_member(*reply, "writable");
  if (!writable || *writable) return;
  const QFileInfo program(QCoreApplication::applicationFilePath());
  // Modification time in seconds, or 0 when the program file is gone, in which case nothing is
  // recorded and the relaunch goes ahead without the once-only check.
  const double date = program.exists() ? program.lastModified().toMSecsSinceEpoch() / 1000.0 : 0.0;
  if (date > 0) {
    // An exact match with the stored time, e.g. stored 1000.5 and file time 1000.5, means this
    // same build was already relaunched, so it explains the refusal instead of restarting again.
    if (UserDefaults::number(kRelaunchedKey).value_or(0.0) == date) {
      relaunching_ = true;
      dialogs_.inform(QStringLiteral("Vesk cannot record changes on this build."),
                      QStringLiteral("It restarted already and the daemon still refuses its writes, so this is not a "
                                     "stale copy \u2014 the daemon accepts changes only from the programs installed "
                                     "beside it, in a folder that only you can change. Install this build there "
                                     "once. Reading your memory keeps working in the meantime."),
                      QStringLiteral("Continue without writing"));
      return;
    }
    // Recorded before relaunching, so the new process reads the same time and stops at the branch
    // above if its writes are still refused.
    UserDefaults::set(kRelaunchedKey, date);
  }
  relaunching_ = true;
  dialogs_.inform(QStringLiteral("Vesk was updated while it was running."),
                  QStringLiteral("Everything it shows you is current, but it cannot record a change until it restarts "
                                 "\u2014 merges, renames and Forget would all be refused."),
                  QStringLiteral("Restart Vesk"));
  (void)launcher_(QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1));
  QCoreApplication::quit();
}

void AppDelegate::write_debug_line() {
  // With no status item, the geometry is an empty rectangle and visible reads false; with no
  // primary screen, the screen width reads 0.
  const QRect frame = item_ ? item_->geometry() : QRect();
  QScreen* screen = QGuiApplication::primaryScreen();
  const std::string line = "Vesk-app: visible=" + std::string(item_ && item_->isVisible() ? "true" : "false") +
                           " x=" + debug_number(frame.x()) + " w=" + debug_number(frame.width()) +
                           " screen=" + debug_number(screen != nullptr ? screen->geometry().width() : 0.0) +
                           // No camera housing on these screens.
                           " notch=[" + debug_number(-1.0) + ".." + debug_number(-1.0) + "]\n";
  std::fputs(line.c_str(), stderr);
}

}  // namespace vesk_app
