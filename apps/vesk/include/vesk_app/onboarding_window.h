#pragma once
// The onboarding panel: welcome, connecting coding agents, readiness (the background service, the
// daemon's permissions, and which hosted tiers may receive what), and the closing page that
// teaches the shortcut. Finishing the readiness page sends the user's tier choices with
// `complete_onboarding`. A preview mode persists nothing and sends no completion.

#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QUuid>
#include <functional>
#include <map>
#include <vector>

#include "vesk_app/daemon_client.h"
#include "vesk_app/doctor.h"

class QCheckBox;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace vesk_app {

class InkLabel;

class OnboardingWindow : public QObject {
 public:
  enum class ConnectionLoad : unsigned char { loading, loaded, failed };
  struct AgentEntry {
    QString name;
    bool detected = false;
    bool registered = false;
    QString command;
  };
  // The hosted tiers the user lets receive data; what sends screen text, and the profile, start off.
  struct Consents {
    bool answer_generation = false;
    bool embeddings = true;
    bool relations = false;
    bool profile = false;
  };
  static constexpr const char* kStepKey = "vesk.onboarding.step";

  // `launch` starts the desktop's accessibility switch for "Allow access".
  explicit OnboardingWindow(DaemonClient& client, Launcher launch = detached_launcher());
  ~OnboardingWindow() override;

  void show(bool preview);
  // The agent-connection page, in preview when the panel is new.
  void show_connections();
  // The shortcut on the closing page: closes the panel and opens the ask panel; false elsewhere.
  bool open_ask_from_guide();
  void suppress_for_presentation();

  std::function<void()> on_finished;
  std::function<void()> on_open_ask;

  // What the panel shows now (for tests).
  QWidget* panel() const { return panel_; }
  int step() const { return step_; }
  bool preview_only() const { return preview_only_; }
  bool finishing() const { return finishing_; }
  ConnectionLoad connection_load() const { return connection_load_; }
  const Consents& consents() const { return consents_; }
  QPushButton* continue_button() const { return continue_; }
  QPushButton* back_button() const { return back_; }
  QLabel* progress_label() const;
  QWidget* page() const { return page_; }
  QLabel* shortcut_keys() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void build_panel();
  void render_step();
  void fit_panel();
  void render_agent_connections(QVBoxLayout* column);
  void render_readiness(QVBoxLayout* column);
  void render_tier_choices(QVBoxLayout* column);
  void refresh_connections();
  // `quiet`: the rows keep what they show until the answer differs (the checks after a permission
  // button, which would otherwise blink every second).
  void refresh_readiness(bool quiet = false);
  // After a permission button: checks again every second, a bounded number of times, until
  // `granted` holds, since the setting reaches the daemon a moment after the button.
  void check_until(std::function<bool()> granted);
  void next_step();
  void previous_step();
  void finish();
  void move_to(int step);
  void window_will_close();
  bool agent_connected() const;

  DaemonClient& client_;
  Launcher launch_;
  QPointer<QWidget> panel_;
  int step_ = 0;
  std::vector<int> pages_{0, 5, 6};
  bool preview_only_ = false;
  bool finishing_ = false;
  bool daemon_reachable_ = false;
  bool screen_recording_granted_ = false;
  bool accessibility_granted_ = false;
  bool ready_ = false;
  std::vector<AgentEntry> agent_connections_;
  ConnectionLoad connection_load_ = ConnectionLoad::loading;
  QUuid connection_revision_ = QUuid::createUuid();
  QUuid readiness_revision_ = QUuid::createUuid();
  std::map<int, QString> command_by_tag_;
  Consents consents_;
  bool key_monitor_ = false;
  std::function<bool()> follow_up_until_;  // the permission the latest button asked for
  int follow_ups_left_ = 0;
  // Views of the panel, gone with it.
  QPointer<InkLabel> progress_;
  QPointer<QWidget> page_;
  QPointer<QVBoxLayout> column_;
  QPointer<QPushButton> back_;
  QPointer<QPushButton> continue_;
  QPointer<InkLabel> daemon_state_;
  QPointer<InkLabel> screen_recording_state_;
  QPointer<InkLabel> accessibility_state_;
  QPointer<InkLabel> shortcut_keys_;
};

}  // namespace vesk_app
