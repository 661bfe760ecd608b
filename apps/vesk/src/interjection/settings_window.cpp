// The interjection settings window: the delivery policy loaded from and saved to the daemon, the
// signals snapshot, the summary of how reminders fared, and the maintenance actions.
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QThread>
#include <QPainter>
#include <QSignalBlocker>
#include <cassert>
#include <cmath>

#include "vesk_app/ink_widgets.h"
#include "vesk_app/interjection/delivery_policy.h"
#include "vesk_app/interjection/interjection_controller.h"
#include "vesk_app/interjection/labels.h"
#include "vesk_app/presentation_mode.h"
#include "vesk_app/text_styles.h"
#include "vesk_app/window_placement.h"

namespace vesk_app::interjection {
namespace {

// Shared by every wrapping label in the window so that all rows wrap at the same width.
constexpr int kSettingsRowWidth = 624;

// Example: 60 and "minutes" give "60 minutes".
QString choice_title(std::int64_t value, const QString& suffix) {
  return QString::number(value) + QLatin1Char(' ') + suffix;
}

// The blocker keeps the programmatic selection from emitting the box's signals. A value the list
// lacks, such as a daily cap of 3, is appended as a new choice, so the box shows the stored value
// rather than a near one.
void select_value(QComboBox* box, std::int64_t value, const QString& suffix) {
  if (box == nullptr) return;
  const QSignalBlocker quiet(box);
  int at = box->findData(QVariant::fromValue<qlonglong>(value));
  if (at < 0) {
    box->addItem(choice_title(value, suffix), QVariant::fromValue<qlonglong>(value));
    at = box->count() - 1;
  }
  box->setCurrentIndex(at);
}

// Section headings are single-line, muted and demi-bold.
InkLabel* section_label(const QString& text) {
  return wrapping_label(text, 10, QFont::DemiBold, Ink::Colour::muted, 1, kSettingsRowWidth);
}

QCheckBox* checkbox(const QString& title) {
  auto* box = new QCheckBox(title);
  box->setFont(text_styles::font(12, QFont::Normal));
  return box;
}

}  // namespace

// Builds the widgets once and stores them in members for render_settings to fill; nothing here
// reads the policy. Saves are wired to clicked and activated, which only user actions emit, so
// setting values while rendering never starts a save. The window's events pass through the
// controller's event filter.
QWidget* InterjectionController::build_settings_window() {
  auto* window = new InkView([](QPainter& p, const QRect& r, bool dark) { p.fillRect(r, Ink::color(Ink::Colour::surface, dark)); });
  window->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  window->setWindowTitle(QStringLiteral("Interjection settings"));
  window->setObjectName(QStringLiteral("interjection_settings"));
  window->resize(680, 610);
  window->installEventFilter(this);
  auto* stack = new QVBoxLayout(window);
  stack->setContentsMargins(28, 40, 28, 24);
  stack->setSpacing(15);
  stack->setAlignment(Qt::AlignTop | Qt::AlignLeft);

  stack->addWidget(section_label(QStringLiteral("WHEN VESK SPEAKS")));
  // The summary allows three lines and the preference list four; longer text is cut at the bottom
  // and stays in full in the tooltip.
  settings_summary_ = wrapping_label({}, 15, QFont::Medium, Ink::Colour::text, 3, kSettingsRowWidth);
  settings_preferences_ = wrapping_label({}, 12, QFont::Normal, Ink::Colour::text2, 4, kSettingsRowWidth);
  settings_summary_->setObjectName(QStringLiteral("summary"));
  settings_preferences_->setObjectName(QStringLiteral("preferences"));
  stack->addWidget(settings_summary_);
  stack->addWidget(settings_preferences_);

  enabled_control_ = checkbox(QStringLiteral("Allow proactive reminders"));
  stack->addWidget(enabled_control_);
  // The two pop-up rows share one grid, so that their pop-ups line up whatever width the longer
  // title needs in the font at hand.
  auto* popups = new QGridLayout();
  popups->setHorizontalSpacing(16);
  popups->setVerticalSpacing(stack->spacing());
  // Column 2 holds no widget; its stretch takes up the spare width so the label and pop-up columns
  // stay at their natural sizes.
  popups->setColumnMinimumWidth(0, 170);
  popups->setColumnStretch(2, 1);
  int rows = 0;
  // Rows are numbered in the order of the calls. Each choice stores its number as item data, which
  // the settings_cycle handlers read back instead of parsing the title.
  const auto popup_row = [&](const QString& title, std::initializer_list<int> values, const QString& suffix) {
    const int row = rows++;
    auto* label = new InkLabel(title, Ink::Colour::text2);
    label->setFont(text_styles::font(12, QFont::Normal));
    auto* box = new QComboBox();
    for (int v : values) box->addItem(choice_title(v, suffix), QVariant::fromValue<qlonglong>(v));
    // 170 wide, or wider when a larger font needs it to show a whole choice.
    box->setFixedWidth(std::max(170, box->sizeHint().width()));
    popups->addWidget(label, row, 0);
    popups->addWidget(box, row, 1);
    return box;
  };
  daily_control_ = popup_row(QStringLiteral("Daily limit"), {0, 1, 2, 4, 8}, QStringLiteral("reminders"));
  retry_control_ = popup_row(QStringLiteral("Retry held items after"), {15, 60, 240, 720}, QStringLiteral("minutes"));
  stack->addLayout(popups);
  quiet_control_ = checkbox(QStringLiteral("Quiet hours"));
  reopened_control_ = checkbox(QStringLiteral("Remind me when an item reopens"));
  stack->addWidget(quiet_control_);
  stack->addWidget(reopened_control_);
  enabled_control_->setObjectName(QStringLiteral("enabled"));
  quiet_control_->setObjectName(QStringLiteral("quiet"));
  reopened_control_->setObjectName(QStringLiteral("reopened"));
  daily_control_->setObjectName(QStringLiteral("daily"));
  retry_control_->setObjectName(QStringLiteral("retry"));
  connect(enabled_control_, &QCheckBox::clicked, this, [this] { settings_toggle_interruptions(); });
  connect(quiet_control_, &QCheckBox::clicked, this, [this] { settings_toggle_quiet(); });
  connect(reopened_control_, &QCheckBox::clicked, this, [this] { settings_toggle_reopened(); });
  connect(daily_control_, &QComboBox::activated, this, [this] { settings_cycle_daily_limit(); });
  connect(retry_control_, &QComboBox::activated, this, [this] { settings_cycle_retry(); });
  // These controls are enabled and disabled together by render_settings.
  policy_controls_ = {enabled_control_.data(), daily_control_.data(), retry_control_.data(), quiet_control_.data(),
                      reopened_control_.data()};

  settings_feedback_ = wrapping_label({}, 11, QFont::Normal, Ink::Colour::text2, 2, kSettingsRowWidth);
  settings_feedback_->setObjectName(QStringLiteral("feedback"));
  stack->addWidget(settings_feedback_);
  InkButton* refresh = InkButton::make(QStringLiteral("Refresh policy"), InkButton::Tone::quiet);
  refresh->setObjectName(QStringLiteral("refresh"));
  connect(refresh, &QPushButton::clicked, this, [this] { settings_refresh_policy(); });
  stack->addWidget(refresh, 0, Qt::AlignLeft);

  stack->addWidget(section_label(QStringLiteral("REMINDER HISTORY")));
  auto* actions = new QHBoxLayout();
  actions->setSpacing(8);
  const auto action = [&](const char* name, const QString& title, void (InterjectionController::*run)()) {
    InkButton* b = InkButton::make(title, InkButton::Tone::quiet);
    b->setObjectName(QLatin1String(name));
    connect(b, &QPushButton::clicked, this, [this, run] { (this->*run)(); });
    actions->addWidget(b);
  };
  // Each button calls its member handler through a pointer, so adding an action takes only one
  // line here.
  action("reset_today", QStringLiteral("Allow another daily quota today"), &InterjectionController::settings_reset_today);
  action("unmute", QStringLiteral("Unmute all"), &InterjectionController::settings_unmute);
  action("reset_learning", QStringLiteral("Reset learned gates"), &InterjectionController::settings_reset_learning);
  action("clear_cooldowns", QStringLiteral("Clear cooldowns"), &InterjectionController::settings_clear_cooldowns);
  actions->addStretch();
  stack->addLayout(actions);

  stack->addWidget(section_label(QStringLiteral("LAST DECISION")));
  settings_reason_ = wrapping_label({}, 12, QFont::Normal, Ink::Colour::text2, 3, kSettingsRowWidth);
  settings_reason_->setObjectName(QStringLiteral("reason"));
  stack->addWidget(settings_reason_);
  stack->addStretch();
  // Centred at the size the rows make it.
  stack->activate();
  centre_on_screen(window);
  return window;
}

// Does nothing until the window exists. It can run at any time because it only copies the stored
// policy and the latest signals into the widgets.
void InterjectionController::render_settings() {
  if (!settings_window_) return;
  const QDateTime now = clock_();
  const std::int64_t cap = policy::daily_cap();
  {
    const QSignalBlocker a(enabled_control_), b(reopened_control_), c(quiet_control_);
    enabled_control_->setChecked(policy::human_enabled(policy::kEnabledKey));
    reopened_control_->setChecked(policy::human_enabled(policy::kReopenedKey));
    quiet_control_->setChecked(policy::quiet_enabled());
    quiet_control_->setText(QStringLiteral("Quiet hours \u00B7 ") +
                            quiet_span(policy::quiet_start_hour(), policy::quiet_end_hour()) +
                            QStringLiteral(" (local time)"));
  }
  select_value(daily_control_, cap, QStringLiteral("reminders"));
  select_value(retry_control_, policy::retry_minutes(), QStringLiteral("minutes"));
  // Policy controls stay disabled until a status reply has loaded the policy and while a save or
  // other change is pending.
  for (const QPointer<QWidget>& control : policy_controls_)
    if (control) control->setEnabled(settings_policy_loaded_ && !settings_pending_);

  const Signals& s = signals_;
  // With nothing shown yet, "new" replaces a ratio that would divide by zero. Example: 8 shown and
  // 2 opened give "25%". The base gate then stays at 74%, because 0.25 is not below 0.25.
  const QString opened =
      s.shown_total == 0
          ? QStringLiteral("new")
          : QString::number(std::lround(static_cast<double>(s.opened_total) * 100 / static_cast<double>(s.shown_total))) +
                QStringLiteral("%");
  set_label_text(settings_summary_, QString::number(s.shown_today) + QStringLiteral(" of ") + QString::number(cap) +
                                        QStringLiteral(" shown today  \u00B7  ") + opened +
                                        QStringLiteral(" opened  \u00B7  ") +
                                        QString::number(percent(base_gate(s.shown_total, s.opened_total))) +
                                        QStringLiteral("% base gate"));
  // The cooldown count is taken at the clock time read above; the held-for-review count is the
  // size of the latest signals' held list.
  set_label_text(settings_preferences_, QStringLiteral("Muted kinds \u00B7 ") + kind_list(s.muted) +
                                            QStringLiteral("\nEncouraged kinds \u00B7 ") + kind_list(s.encouraged) +
                                            QStringLiteral("\nHeld for review \u00B7 ") +
                                            QString::number(s.held_back.size()) + QStringLiteral("  \u00B7  Cooldowns \u00B7 ") +
                                            QString::number(policy::recent_count(now)) + QStringLiteral("\n"));
  set_label_text(settings_reason_,
                 policy::last_decision().value_or(QStringLiteral("No interjection decision recorded yet.")));
}

// Failure text is drawn in the flag colour; any other text uses the secondary colour.
void InterjectionController::set_settings_feedback(const QString& text, bool is_failure) {
  if (!settings_feedback_) return;
  set_label_text(settings_feedback_, text);
  settings_feedback_->set_colour(is_failure ? Ink::Colour::flag : Ink::Colour::text2);
}

// The QPointer guard drops the reply if the controller is gone. done runs on both success and
// failure so callers can re-render either way.
void InterjectionController::refresh_delivery_policy(std::function<void()> done) {
  client_.send(requests::status(), [self = QPointer(this), done = std::move(done)](std::optional<Reply> reply) {
    if (!self) return;
    // Only a status reply carries the policy: anything else would put the defaults in its place.
    if (reply && string_member(*reply, "kind") == "status") {
      self->settings_policy_loaded_ = true;
      // While a save is pending, its "Saving policy…" message is left in place.
      if (!self->settings_pending_) self->set_settings_feedback(QStringLiteral("Policy loaded."), false);
      policy::store_from_status(*reply);
    } else {
      self->settings_policy_loaded_ = false;
      self->set_settings_feedback(
          QStringLiteral("Could not load policy. Showing last known values; refresh to retry."), true);
    }
    if (done) done();
  });
}

// A failed or unreadable reply keeps the previous signals and reports false. A good one replaces
// them, reports the digest count, and re-renders only if the window is visible.
void InterjectionController::refresh_signals(std::function<void(bool)> done) {
  client_.send(requests::interjection_signals(), [self = QPointer(this), done = std::move(done)](std::optional<Reply> reply) {
    if (!self) return;
    auto fresh = signals_from(reply);
    if (!fresh) {
      if (done) done(false);
      return;
    }
    self->signals_ = std::move(*fresh);
    if (self->on_digest_count_changed) self->on_digest_count_changed(self->digest_count());
    if (self->settings_window_ && self->settings_window_->isVisible()) self->render_settings();
    if (done) done(true);
  });
}

// Does nothing in presentation mode. The first render fills a newly built window. The policy is
// then marked unloaded and rendered again, so the controls stay disabled until the status reply
// arrives and the done callback renders once more.
void InterjectionController::show_settings() {
  if (PresentationMode::shared().is_enabled()) return;
  if (!settings_window_) settings_window_ = build_settings_window();
  render_settings();
  settings_policy_loaded_ = false;
  set_settings_feedback(QStringLiteral("Loading policy\u2026"), false);
  render_settings();
  refresh_delivery_policy([self = QPointer(this)] { if (self) self->render_settings(); });
  settings_window_->show();
  settings_window_->raise();
  settings_window_->activateWindow();
}

// Refused while the policy is unloaded or a save is pending; the render then resets the clicked
// control to the stored value. Arguments left out fall back to the stored values, so each call
// changes one setting and resends the rest.
void InterjectionController::save_delivery_policy(std::optional<bool> enabled, std::optional<std::int64_t> daily,
                                                  std::optional<std::int64_t> retry, std::optional<bool> quiet,
                                                  std::optional<bool> reopened) {
  if (!settings_policy_loaded_ || settings_pending_) return render_settings();
  const bool e = enabled.value_or(policy::human_enabled(policy::kEnabledKey));
  const std::int64_t d = daily.value_or(policy::daily_cap());
  const std::int64_t r = retry.value_or(policy::retry_minutes());
  const bool o = reopened.value_or(policy::human_enabled(policy::kReopenedKey));
  const bool q = quiet.value_or(policy::quiet_enabled());
  const int start = policy::quiet_start_hour(), end = policy::quiet_end_hour();
  settings_pending_ = true;
  set_settings_feedback(QStringLiteral("Saving policy\u2026"), false);
  render_settings();
  // Quiet hours are sent as the stored start and end only when quiet is on; otherwise both are
  // omitted.
  client_.send(requests::set_delivery_policy(e, d, r, o, q ? std::optional<std::int64_t>(start) : std::nullopt,
                                             q ? std::optional<std::int64_t>(end) : std::nullopt),
               [self = QPointer(this), e, d, r, o, q](std::optional<Reply> reply) {
    if (!self) return;
    self->settings_pending_ = false;
    // Only a confirmed save updates the local store. A failure marks the policy unloaded, which
    // keeps the controls disabled until a refresh succeeds.
    if (is_ok(reply)) {
      policy::store_confirmed(e, d, r, o, q);
      self->set_settings_feedback(QStringLiteral("Policy saved."), false);
    } else {
      self->settings_policy_loaded_ = false;
      self->set_settings_feedback(
          QStringLiteral("Save was not confirmed. Showing last confirmed values; refresh before retrying."), true);
    }
    self->render_settings();
  });
}

void InterjectionController::settings_toggle_interruptions() {
  // A control that is gone reads as unchecked.
  save_delivery_policy(enabled_control_ && enabled_control_->isChecked(), std::nullopt, std::nullopt, std::nullopt,
                       std::nullopt);
}

void InterjectionController::settings_cycle_daily_limit() {
  const int at = daily_control_ ? daily_control_->currentIndex() : -1;
  // With no current index, the stored values are resent unchanged.
  if (at < 0) return save_delivery_policy(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
  save_delivery_policy(std::nullopt, daily_control_->itemData(at).toLongLong(), std::nullopt, std::nullopt, std::nullopt);
}

void InterjectionController::settings_cycle_retry() {
  const int at = retry_control_ ? retry_control_->currentIndex() : -1;
  if (at < 0) return save_delivery_policy(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
  save_delivery_policy(std::nullopt, std::nullopt, retry_control_->itemData(at).toLongLong(), std::nullopt, std::nullopt);
}

void InterjectionController::settings_toggle_quiet() {
  save_delivery_policy(std::nullopt, std::nullopt, std::nullopt, quiet_control_ && quiet_control_->isChecked(),
                       std::nullopt);
}

void InterjectionController::settings_toggle_reopened() {
  save_delivery_policy(std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                       reopened_control_ && reopened_control_->isChecked());
}

// Ignored while a change is pending. Otherwise it disables the controls and reloads both the
// signals and the policy.
void InterjectionController::settings_refresh_policy() {
  if (settings_pending_) return;
  settings_policy_loaded_ = false;
  set_settings_feedback(QStringLiteral("Loading policy\u2026"), false);
  render_settings();
  refresh_signals();
  refresh_delivery_policy([self = QPointer(this)] { if (self) self->render_settings(); });
}

// Local only, with no daemon request. Each click adds the current cap again, so two clicks with a
// cap of 4 add 8.
void InterjectionController::settings_reset_today() {
  const std::int64_t cap = policy::daily_cap();
  extra_today_ += cap;
  record_decision(QStringLiteral("Settings changed \u00B7 today's cap was raised by ") + QString::number(cap));
  render_settings();
}

void InterjectionController::settings_unmute() {
  if (settings_pending_) return;
  // When nothing is muted, it only reports that and sends no request.
  if (signals_.muted.empty()) return set_settings_feedback(QStringLiteral("No reminder kinds are muted."), false);
  settings_pending_ = true;
  set_settings_feedback(QStringLiteral("Restoring muted kinds\u2026"), false);
  render_settings();
  // Completions run one by one on the GUI thread: the shared tally needs no lock.
  struct Tally {
    std::size_t outstanding = 0;
    bool failed = false;
  };
  auto tally = std::make_shared<Tally>();
  // The count is set to the total before any request is sent, so no reply can bring it to zero
  // early.
  tally->outstanding = signals_.muted.size();
  // Each kind gets its own request with no stance; the tally joins the replies, and any single
  // failure marks the whole batch failed.
  for (const QString& kind : signals_.muted) {
    client_.send(requests::set_interjection_kind_stance(kind.toStdString(), std::nullopt),
                 [self = QPointer(this), tally](std::optional<Reply> reply) {
      assert(QThread::currentThread() == QCoreApplication::instance()->thread());
      if (!is_ok(reply)) tally->failed = true;
      // Only the last reply goes on, and only if the controller still exists; earlier replies just
      // record failure.
      if (--tally->outstanding > 0 || !self) return;
      self->settings_pending_ = false;
      if (!tally->failed) {
        self->record_decision(QStringLiteral("Settings changed \u00B7 all muted kinds were restored"));
        self->set_settings_feedback(QStringLiteral("Muted kinds restored."), false);
      } else {
        self->set_settings_feedback(QStringLiteral("Some changes were not confirmed. Refresh and retry Unmute all."), true);
      }
      // Signals are reloaded either way, so the window shows which kinds are actually still muted.
      self->refresh_signals();
      self->render_settings();
    });
  }
}

// Same pending and guard pattern as the other daemon actions, followed by a signals reload so the
// gate and adoption figures update.
void InterjectionController::settings_reset_learning() {
  if (settings_pending_) return;
  settings_pending_ = true;
  set_settings_feedback(QStringLiteral("Resetting learned gates\u2026"), false);
  render_settings();
  client_.send(requests::reset_interjection_learning(), [self = QPointer(this)](std::optional<Reply> reply) {
    if (!self) return;
    self->settings_pending_ = false;
    if (is_ok(reply)) {
      self->record_decision(QStringLiteral("Settings changed \u00B7 learned gates and adoption history were reset"));
      self->set_settings_feedback(QStringLiteral("Learned gates and adoption history reset."), false);
    } else {
      self->set_settings_feedback(QStringLiteral("Reset was not confirmed. Try again."), true);
    }
    self->refresh_signals();
    self->render_settings();
  });
}

// Local only and not followed by a render, so the cooldown count shown in the window changes on
// the next render.
void InterjectionController::settings_clear_cooldowns() {
  policy::clear_cooldowns();
  record_decision(QStringLiteral("Settings changed \u00B7 all 7-day cooldowns were cleared"));
}

}  // namespace vesk_app::interjection
