#pragma once
// The interjection controller: the engine that decides every five minutes whether to bring up an
// open item of the user's work, the floating card it speaks through, the settings window with the
// delivery-policy mirror, and the weekly review of what it held back. Everything runs on the GUI
// thread; every reply handler holds the controller weakly. The engine lives in engine.cpp, the
// card in card.cpp, the settings in settings_window.cpp and the review in weekly_review.cpp.

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUuid>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "vesk_app/daemon_client.h"
#include "vesk_app/ink_widgets.h"
#include "vesk_app/interjection/foreground_probe.h"
#include "vesk_app/interjection/rules.h"
#include "vesk_app/interjection/signals_snapshot.h"

namespace vesk_app::interjection {

// What a cycle looks at: the search query, "name · title" for the cards, and the application.
struct ForegroundContext {
  QString query;
  QString display;
  std::optional<QString> bundle_id;
  bool operator==(const ForegroundContext&) const = default;
};

struct InterjectionTimings {
  std::chrono::milliseconds cycle{300'000};
  std::chrono::milliseconds first_cycle{45'000};
  std::chrono::milliseconds first_cycle_under_test{1'000};  // VESK_INTERJECTION_TEST_CONTEXT set
  std::chrono::milliseconds auto_close{20'000};
};

using Clock = std::function<QDateTime()>;

// The application's own identifier, which never counts as another application in front.
inline constexpr const char* kOwnBundleId = "com.vesk.app";

class InterjectionController : public QObject {
 public:
  using OpenSources = std::function<void(const Candidate&)>;

  InterjectionController(DaemonClient& client, OpenSources open_sources,
                         std::unique_ptr<ForegroundProbe> probe = x11_foreground_probe(),
                         InterjectionTimings timings = {}, Clock clock = &QDateTime::currentDateTime);
  ~InterjectionController() override;

  // Told the number of held-back items.
  std::function<void(std::int64_t)> on_digest_count_changed;

  // --- engine ---
  // Begins the cycles, once; safe to call again.
  void start();
  bool started() const { return timer_ != nullptr; }
  // One decision cycle.
  void consider();
  // The foreground context, or none after recording why the cycle stays quiet.
  std::optional<ForegroundContext> foreground_context();
  bool was_recently_shown(const Candidate& candidate) const;
  // Sends record_interjection_outcome for the candidate, then refreshes the signals.
  void record(const QString& outcome, const std::optional<Candidate>& candidate,
              const std::optional<QString>& kind = std::nullopt);
  // Sends record_human_outcome when there is a package id.
  void report_outcome(const QString& outcome, const std::optional<QString>& package_id);
  // Stores the last decision and shows it in a visible settings window.
  void record_decision(const QString& text);

  // --- card ---
  // Counts, records and shows the card (nothing in Presentation Mode).
  void show(const Candidate& candidate, Accounting accounting);
  void close();
  void open_clicked();
  void later_clicked();
  void mute_clicked();
  void show_card_feedback(const QString& text, bool is_failure);
  // Presentation Mode went on: the card closes, the other windows go out of sight.
  void suppress_for_presentation();
  QWidget* panel() const { return panel_; }
  const std::optional<Candidate>& current() const { return current_; }
  Accounting current_accounting() const { return current_accounting_; }
  bool mute_pending() const { return mute_pending_; }
  bool auto_close_armed() const;

  // --- settings ---
  void show_settings();
  void render_settings();
  void refresh_delivery_policy(std::function<void()> done = {});
  void refresh_signals(std::function<void(bool)> done = {});
  // An absent argument keeps the stored value.
  void save_delivery_policy(std::optional<bool> enabled, std::optional<std::int64_t> daily,
                            std::optional<std::int64_t> retry, std::optional<bool> quiet,
                            std::optional<bool> reopened);
  void settings_toggle_interruptions();
  void settings_cycle_daily_limit();
  void settings_cycle_retry();
  void settings_toggle_quiet();
  void settings_toggle_reopened();
  void settings_refresh_policy();
  void settings_reset_today();
  void settings_unmute();
  void settings_reset_learning();
  void settings_clear_cooldowns();
  QWidget* settings_window() const { return settings_window_; }
  bool policy_loaded() const { return settings_policy_loaded_; }
  bool settings_pending() const { return settings_pending_; }
  std::int64_t extra_today() const { return extra_today_; }
  const Signals& signals_snapshot() const { return signals_; }
  std::int64_t digest_count() const { return static_cast<std::int64_t>(signals_.held_back.size()); }

  // --- weekly review ---
  void show_weekly_digest();
  void show_digest_preview();
  void render_digest_item();
  void set_digest_judgment_visible(bool visible);
  void save_digest_decision(const std::optional<QString>& stance);
  void finish_digest_item(const Candidate& item, const QUuid& revision);
  void digest_open();
  void digest_dismiss() { save_digest_decision(std::nullopt); }
  void digest_encourage() { save_digest_decision(QStringLiteral("encouraged")); }
  void digest_mute() { save_digest_decision(QStringLiteral("muted")); }
  void retry_digest() { show_weekly_digest(); }
  QWidget* digest_window() const { return digest_window_; }
  const std::vector<Candidate>& digest_items() const { return digest_items_; }
  int digest_index() const { return digest_index_; }
  bool digest_pending() const { return digest_pending_; }

 protected:
  // The card, review and settings windows closing.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool card_on_screen() const;
  bool cap_reached() const;
  double gate_of(const Candidate& candidate) const;
  void on_semantic_reply(const std::optional<Reply>& reply, const KindSet& muted, const ForegroundContext& context);
  void search_context(const ForegroundContext& context, const KindSet& muted);
  void related_candidates(const std::vector<std::int64_t>& anchors, const ForegroundContext& context,
                          const KindSet& muted, std::function<void(std::vector<Candidate>)> done);
  void choose_and_show(const std::vector<Candidate>& candidates, const ForegroundContext& context);
  void on_delivery_recorded(const std::optional<Reply>& reply, Candidate candidate, const QString& route,
                            const QString& reason, double gate);
  void cancel_auto_close();
  QWidget* build_card(const Candidate& candidate, Accounting accounting);
  void place(QWidget* card);
  void fit_card();
  void window_will_close(QObject* window);
  QWidget* build_settings_window();
  void set_settings_feedback(const QString& text, bool is_failure);
  QWidget* build_digest_window();
  void set_digest_feedback(const QString& text, bool is_failure);
  void set_digest_buttons_enabled(bool enabled);
  void send_digest_dismissal(const Candidate& item, const QUuid& revision, bool stance_saved);

  DaemonClient& client_;
  OpenSources open_sources_;
  std::unique_ptr<ForegroundProbe> probe_;
  InterjectionTimings timings_;
  Clock clock_;
  QTimer* timer_ = nullptr;  // child of this; its presence marks the engine as started

  // card
  QPointer<QWidget> panel_;
  std::optional<Candidate> current_;
  QPointer<InkLabel> card_feedback_;
  QPointer<InkButton> card_mute_button_;
  bool mute_pending_ = false;
  Accounting current_accounting_ = Accounting::none;
  QPointer<QTimer> auto_close_;

  // weekly review
  QPointer<QWidget> digest_window_;
  std::vector<Candidate> digest_items_;
  int digest_index_ = 0;
  QUuid digest_revision_ = QUuid::createUuid();
  bool digest_pending_ = false;
  QPointer<InkLabel> digest_title_, digest_evidence_, digest_progress_, digest_feedback_;
  QPointer<InkButton> digest_retry_;
  std::vector<QPointer<InkButton>> digest_buttons_;
  std::vector<QPointer<QWidget>> digest_action_views_;

  // settings
  QPointer<QWidget> settings_window_;
  QPointer<InkLabel> settings_summary_, settings_preferences_, settings_feedback_, settings_reason_;
  QPointer<QCheckBox> enabled_control_, quiet_control_, reopened_control_;
  QPointer<QComboBox> daily_control_, retry_control_;
  std::vector<QPointer<QWidget>> policy_controls_;
  bool settings_policy_loaded_ = false;
  bool settings_pending_ = false;

  Signals signals_;
  std::int64_t extra_today_ = 0;
};

}  // namespace vesk_app::interjection
