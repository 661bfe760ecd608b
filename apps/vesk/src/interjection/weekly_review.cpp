// The weekly review: the held-back items one at a time, with opening their sources, dismissing
// them, and encouraging or muting their kind.
#include <QBoxLayout>
#include <QPainter>

#include "vesk_app/ink_widgets.h"
#include "vesk_app/interjection/interjection_controller.h"
#include "vesk_app/interjection/labels.h"
#include "vesk_app/presentation_mode.h"

namespace vesk_app::interjection {
namespace {

constexpr int kWidth = 580;
constexpr int kFullHeight = 410;
constexpr int kShortHeight = 280;
constexpr int kReviewRowWidth = 524;

}  // namespace

QWidget* InterjectionController::build_digest_window() {
  auto* window = new InkView([](QPainter& p, const QRect& r, bool dark) { p.fillRect(r, Ink::color(Ink::Colour::surface, dark)); });
  window->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  window->setWindowTitle(QStringLiteral("Weekly interjection review"));
  window->setObjectName(QStringLiteral("weekly_review"));
  window->setFixedSize(kWidth, kFullHeight);
  window->installEventFilter(this);
  auto* stack = new QVBoxLayout(window);
  stack->setContentsMargins(28, 38, 28, 24);
  stack->setSpacing(14);
  stack->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  const auto text = [&](const char* name, const QString& t, double points, QFont::Weight weight, Ink::Colour colour,
                        int lines) {
    InkLabel* label = wrapping_label(t, points, weight, colour, lines, kReviewRowWidth);
    label->setObjectName(QLatin1String(name));
    stack->addWidget(label);
    return label;
  };
  text("section", QStringLiteral("WHAT VESK HELD BACK"), 10, QFont::DemiBold, Ink::Colour::muted, 1);
  text("introduction",
       QStringLiteral("Vesk kept these items quiet. Review the evidence, then decide whether this kind of reminder "
                      "deserves your attention."),
       12, QFont::Normal, Ink::Colour::text2, 3);
  digest_progress_ = text("progress", {}, 10, QFont::Normal, Ink::Colour::muted, 1);
  digest_title_ = text("title", {}, 18, QFont::Medium, Ink::Colour::text, 3);
  digest_evidence_ = text("evidence", {}, 11, QFont::Normal, Ink::Colour::text2, 3);

  digest_buttons_.clear();
  digest_action_views_.clear();
  const auto button_row = [&](std::initializer_list<std::tuple<const char*, QString, InkButton::Tone, void (InterjectionController::*)()>> buttons) {
    auto* row = new QWidget();
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    for (const auto& [name, title, tone, run] : buttons) {
      InkButton* b = InkButton::make(title, tone);
      b->setObjectName(QLatin1String(name));
      b->setFixedHeight(28);
      connect(b, &QPushButton::clicked, this, [this, run] { (this->*run)(); });
      layout->addWidget(b);
      digest_buttons_.emplace_back(b);
    }
    layout->addStretch();
    stack->addWidget(row);
    digest_action_views_.emplace_back(row);
  };
  button_row({{"open", QStringLiteral("Open sources"), InkButton::Tone::primary, &InterjectionController::digest_open},
              {"dismiss", QStringLiteral("Dismiss this item"), InkButton::Tone::quiet, &InterjectionController::digest_dismiss}});
  InkLabel* kind_section = text("kind_section", QStringLiteral("FOR THIS KIND OF REMINDER"), 10, QFont::DemiBold,
                                Ink::Colour::muted, 1);
  digest_action_views_.emplace_back(kind_section);
  button_row({{"encourage", QStringLiteral("Remind me sooner"), InkButton::Tone::quiet, &InterjectionController::digest_encourage},
              {"mute", QStringLiteral("Don't remind me"), InkButton::Tone::quiet, &InterjectionController::digest_mute}});
  digest_feedback_ = text("feedback", {}, 11, QFont::Normal, Ink::Colour::text2, 3);
  digest_feedback_->hide();
  InkButton* retry = InkButton::make(QStringLiteral("Check again"), InkButton::Tone::quiet);
  retry->setObjectName(QStringLiteral("check_again"));
  connect(retry, &QPushButton::clicked, this, [this] { retry_digest(); });
  stack->addWidget(retry, 0, Qt::AlignLeft);
  retry->hide();
  digest_retry_ = retry;
  stack->addStretch();
  return window;
}

void InterjectionController::set_digest_judgment_visible(bool visible) {
  for (const QPointer<QWidget>& view : digest_action_views_)
    if (view) view->setVisible(visible);
  if (digest_window_) digest_window_->setFixedSize(kWidth, visible ? kFullHeight : kShortHeight);
}

void InterjectionController::set_digest_buttons_enabled(bool enabled) {
  for (const QPointer<InkButton>& b : digest_buttons_)
    if (b) b->setEnabled(enabled);
}

void InterjectionController::set_digest_feedback(const QString& text, bool is_failure) {
  if (!digest_feedback_) return;
  set_label_text(digest_feedback_, text);
  digest_feedback_->set_colour(is_failure ? Ink::Colour::flag : Ink::Colour::text2);
  digest_feedback_->show();
}

void InterjectionController::show_weekly_digest() {
  if (PresentationMode::shared().is_enabled() || digest_pending_) return;
  digest_revision_ = QUuid::createUuid();
  digest_items_.clear();
  digest_index_ = 0;
  if (!digest_window_) digest_window_ = build_digest_window();
  set_label_text(digest_title_, QStringLiteral("Loading held-back items\u2026"));
  set_label_text(digest_evidence_, QStringLiteral("Checking the local review queue."));
  set_label_text(digest_progress_, QString());
  if (digest_feedback_) digest_feedback_->hide();
  if (digest_retry_) digest_retry_->hide();
  set_digest_buttons_enabled(false);
  set_digest_judgment_visible(false);
  digest_window_->show();
  digest_window_->raise();
  digest_window_->activateWindow();
  refresh_signals([self = QPointer(this), revision = digest_revision_](bool ok) {
    if (!self || self->digest_revision_ != revision || PresentationMode::shared().is_enabled()) return;
    if (ok) {
      self->digest_items_ = self->signals_.held_back;
      return self->render_digest_item();
    }
    set_label_text(self->digest_title_, QStringLiteral("Could not load the review"));
    set_label_text(self->digest_evidence_,
                   QStringLiteral("Vesk could not check held-back items. This is not an empty queue."));
    if (self->digest_retry_) self->digest_retry_->show();
  });
}

void InterjectionController::show_digest_preview() {
  digest_items_ = {
      {.id = 0, .label = QStringLiteral("Finish the weekly hold-back review"), .kind = QStringLiteral("task"),
       .sources = 4, .confidence = 0.71, .context = QStringLiteral("Visual Studio Code \u00B7 STATE.md"), .package_id = std::nullopt},
      {.id = 1, .label = QStringLiteral("Is production screen-share detection reliable?"),
       .kind = QStringLiteral("open_question"), .sources = 2, .confidence = 0.69,
       .context = QStringLiteral("Visual Studio Code \u00B7 DESIGN-faces.md"), .package_id = std::nullopt}};
  digest_index_ = 0;
  if (!digest_window_) digest_window_ = build_digest_window();
  render_digest_item();
  digest_window_->show();
  digest_window_->raise();
  digest_window_->activateWindow();
}

void InterjectionController::render_digest_item() {
  if (!digest_window_) return;
  const int count = static_cast<int>(digest_items_.size());
  if (digest_index_ < 0 || digest_index_ >= count) {
    set_digest_judgment_visible(false);
    set_label_text(digest_progress_, QStringLiteral("Review complete"));
    set_label_text(digest_title_, QStringLiteral("Nothing waiting for review"));
    set_label_text(digest_evidence_,
                   QStringLiteral("No held-back items remain in this review. You can close this window."));
    if (digest_feedback_) digest_feedback_->hide();
    if (digest_retry_) digest_retry_->show();
    set_digest_buttons_enabled(false);
    if (on_digest_count_changed) on_digest_count_changed(digest_count());
    return;
  }
  set_digest_judgment_visible(true);
  if (digest_feedback_) digest_feedback_->hide();
  if (digest_retry_) digest_retry_->hide();
  set_digest_buttons_enabled(!digest_pending_);
  const Candidate& item = digest_items_[static_cast<std::size_t>(digest_index_)];
  set_label_text(digest_progress_, QString::number(digest_index_ + 1) + QStringLiteral(" of ") + QString::number(count) +
                                       QStringLiteral(" held back this week"));
  set_label_text(digest_title_, item.label);
  QString evidence = card_kind(item.kind) + QStringLiteral(" \u00B7 ") + sources_phrase(item.sources) +
                     QStringLiteral(" \u00B7 ") + QString::number(percent(item.confidence)) + QStringLiteral("% relevance");
  if (!item.context.isEmpty()) evidence += QStringLiteral("\nRelated to ") + item.context;
  set_label_text(digest_evidence_, evidence);
}

void InterjectionController::save_digest_decision(const std::optional<QString>& stance) {
  if (digest_pending_ || digest_index_ < 0 || digest_index_ >= static_cast<int>(digest_items_.size())) return;
  const Candidate item = digest_items_[static_cast<std::size_t>(digest_index_)];
  const QUuid revision = digest_revision_;
  digest_pending_ = true;
  set_digest_feedback(QStringLiteral("Saving\u2026"), false);
  set_digest_buttons_enabled(false);
  if (!stance) return send_digest_dismissal(item, revision, false);
  client_.send(requests::set_interjection_kind_stance(item.kind.toStdString(), stance->toStdString()),
               [self = QPointer(this), item, revision](std::optional<Reply> reply) {
    if (!self) return;
    if (is_ok(reply)) {
      self->refresh_signals();
      return self->send_digest_dismissal(item, revision, true);
    }
    if (self->digest_revision_ != revision) return;
    self->digest_pending_ = false;
    self->set_digest_feedback(QStringLiteral("Could not save your preference. This item is still here; try again."), true);
    self->set_digest_buttons_enabled(true);
  });
}

void InterjectionController::send_digest_dismissal(const Candidate& item, const QUuid& revision, bool stance_saved) {
  client_.send(requests::record_interjection_outcome(item.id, item.kind.toStdString(), "dismissed", item.confidence,
                                                     item.sources),
               [self = QPointer(this), item, revision, stance_saved](std::optional<Reply> reply) {
    if (!self) return;
    self->refresh_signals();
    if (self->digest_revision_ != revision) return;
    if (is_ok(reply)) return self->finish_digest_item(item, revision);
    self->digest_pending_ = false;
    self->set_digest_feedback(
        stance_saved ? QStringLiteral("Preference saved. Could not finish this review item; choose Dismiss this item to retry.")
                     : QStringLiteral("Could not dismiss this item. Try again."),
        true);
    self->set_digest_buttons_enabled(true);
  });
}

void InterjectionController::finish_digest_item(const Candidate& item, const QUuid& revision) {
  if (revision == digest_revision_ && digest_index_ >= 0 && digest_index_ < static_cast<int>(digest_items_.size()) &&
      digest_items_[static_cast<std::size_t>(digest_index_)] == item) {
    digest_pending_ = false;
    digest_items_.erase(digest_items_.begin() + digest_index_);
    const int count = static_cast<int>(digest_items_.size());
    if (digest_index_ >= count) digest_index_ = std::max(count, 1) - 1;
  }
  render_digest_item();
}

void InterjectionController::digest_open() {
  if (digest_pending_ || digest_index_ < 0 || digest_index_ >= static_cast<int>(digest_items_.size())) return;
  if (open_sources_) open_sources_(digest_items_[static_cast<std::size_t>(digest_index_)]);
}

}  // namespace vesk_app::interjection
