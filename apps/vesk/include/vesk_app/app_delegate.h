#pragma once
// The application's owner of everything: the daemon client, the status item and its menu, the hot
// key, the start-up checks and registration. Windows that later parts of the application add are
// reached through `WindowHooks`; until a hook is set, its menu item does nothing.

#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "vesk_app/daemon_client.h"
#include "vesk_app/doctor.h"
#include "vesk_app/hotkey.h"
#include "vesk_app/status_texts.h"

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace vesk_app {

struct WindowHooks {
  std::function<void()> open_ask;
  std::function<bool()> open_ask_from_guide;  // true when the onboarding guide took the shortcut
  std::function<void()> open_inbox;
  // The ask panel's page of one entity (node id, label, kind, sources).
  std::function<void(std::int64_t, const QString&, const QString&, std::int64_t)> open_entity;
  std::function<void()> open_weekly_digest;
  std::function<void()> open_interjection_settings;
  std::function<void()> open_data;
  std::function<void()> open_privacy;
  std::function<void(bool preview)> show_onboarding;
  std::function<void()> show_connections;  // onboarding's agent-connection page
  std::function<void()> start_interjections;
  std::function<void()> suppress_for_presentation;
  std::function<void(const QString&)> update_capture_status;
};

// The dialogs the delegate shows, replaceable in tests.
struct Dialogs {
  // A confirmation with "Turn it on" and "Cancel": true for the first button.
  std::function<bool(const QString& title, const QString& text)> confirm;
  // A message with one button.
  std::function<void(const QString& title, const QString& text, const QString& button)> inform;
  static Dialogs modal();
};

struct LaunchOptions {
  bool register_service = true;  // tests leave the user's systemd alone
  bool grab_hotkey = true;
};

class AppDelegate : public QObject {
  Q_OBJECT
 public:
  AppDelegate(ClientTimings timings = {}, Dialogs dialogs = Dialogs::modal(), Launcher launcher = detached_launcher());
  ~AppDelegate() override;

  WindowHooks hooks;

  // The launch sequence: hot key, status item, menu, stale-build check, watch, registration.
  void launch(const LaunchOptions& options = {});

  // What the menu and item show now (for tests and the debug line).
  QMenu* menu() const { return menu_.get(); }
  QSystemTrayIcon* item() const { return item_.get(); }
  DaemonClient& client() { return client_; }
  const CaptureState& last_state() const { return last_state_; }
  std::int64_t pending_proposals() const { return pending_proposals_; }
  QString tooltip() const;
  QAction* action(const std::string& key) const;  // by the row names used in status_menu.cpp
  // Whether the launch found Alt+Space held by another application.
  bool hotkey_taken() const { return hotkey_taken_; }

  void render(const CaptureState& state);
  void menu_will_open();
  void apply_status(const std::optional<Reply>& reply);
  void refresh_proposal_count(const std::optional<Reply>& reply);
  void toggle_capture();
  void toggle_injection();
  void toggle_tier(const QString& name);
  void toggle_presentation_mode();
  void quit_if_stale(const std::optional<Reply>& reply);
  void set_digest_count(std::int64_t held_back);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void build_menu();
  void render_tiers();
  void render_switches();
  void keep_menu_on_screen();
  void render_presentation_mode();
  void offer_setup_if_needed(int attempt);
  void start_interjections_when_onboarded(int attempt);
  void write_debug_line();

  DaemonClient client_;
  Dialogs dialogs_;
  Launcher launcher_;
  Hotkey hotkey_;
  std::unique_ptr<QMenu> menu_;            // declared first: the item that shows it goes first
  std::unique_ptr<QSystemTrayIcon> item_;
  std::map<std::string, QAction*> rows_;  // owned by menu_
  std::map<std::string, TierState> tier_state_;
  std::int64_t pending_proposals_ = 0;
  CaptureState last_state_ = CaptureState::unreachable();
  bool relaunching_ = false;
  bool hotkey_taken_ = false;
  std::optional<bool> injection_on_;
  std::optional<bool> capture_paused_;
};

}  // namespace vesk_app
