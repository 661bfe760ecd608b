// The interjection card: a floating panel that never takes the keyboard focus, its accounting,
// its three answers, the 20-second auto-close and the window-closing rules.
#include <QBoxLayout>
#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>

#include "vesk_app/environment.h"
#include "vesk_app/ink_widgets.h"
#include "vesk_app/interjection/delivery_policy.h"
#include "vesk_app/interjection/interjection_controller.h"
#include "vesk_app/interjection/labels.h"
#include "vesk_app/presentation_mode.h"

namespace vesk_app::interjection {
namespace {

// Card width, starting height before the layout is measured, label wrap width and edge margin. The
// wrap width is the card width less an 18-pixel margin on each side: 390 − 2×18 = 354. The same
// margin sets the card's distance from the screen corner.
constexpr int kCardWidth = 390;
constexpr int kCardStartHeight = 214;
constexpr int kTextWidth = 354;
constexpr int kEdge = 18;

// The whole heading, prefix included, is upper-cased after card_kind maps the kind.
QString heading_of(const QString& kind) { return (QStringLiteral("VESK \u00B7 ") + card_kind(kind)).toUpper(); }

}  // namespace

// A single-shot timer turns inactive once it fires, so this is false after the timeout even while
// auto_close_ still points at it.
bool InterjectionController::auto_close_armed() const { return auto_close_ && auto_close_->isActive(); }

// deleteLater is used rather than delete because close(), which calls this, runs inside this very
// timer's timeout handler. The pointer is cleared even when no timer existed.
void InterjectionController::cancel_auto_close() {
  if (auto_close_) {
    auto_close_->stop();
    auto_close_->deleteLater();
  }
  auto_close_ = nullptr;
}

void InterjectionController::show(const Candidate& candidate, Accounting accounting) {
  // In Presentation Mode nothing happens at all: no accounting, no decision text and no card.
  if (PresentationMode::shared().is_enabled()) return;
  // The accounting rule decides whether the card counts toward the daily cap and cooldown, and
  // whether a "shown" outcome goes to the daemon. The preview, with Accounting::none, records no
  // decision text either.
  const AccountingRule rule = accounting_rule(accounting);
  if (rule.counts_against_cap) {
    policy::record_shown(card_key(candidate), clock_());
    signals_.shown_today += 1;
    if (rule.records_shown) record(QStringLiteral("shown"), candidate);
  }
  current_ = candidate;
  mute_pending_ = false;
  current_accounting_ = accounting;
  if (accounting == Accounting::semantic_card)
    record_decision(QStringLiteral("Spoke \u00B7 a reopened ") + kind_phrase(candidate.kind) + QStringLiteral(" came back"));
  else if (accounting == Accounting::search_card)
    record_decision(QStringLiteral("Spoke \u00B7 ") + QString::number(percent(candidate.confidence)) +
                    QStringLiteral(" relevance cleared the ") + QString::number(percent(gate_of(candidate))) +
                    QStringLiteral(" gate"));
  // A card replaced before its time is up must not have its old timer close the new one.
  cancel_auto_close();
  // The filter comes off the old panel first, so a later Close event from the dying panel cannot
  // reach window_will_close and close the card that replaces it.
  if (panel_) {
    panel_->removeEventFilter(this);
    panel_->hide();
    panel_->deleteLater();
  }
  panel_ = build_card(candidate, accounting);
  place(panel_);
  panel_->show();
  report_outcome(QStringLiteral("shown"), candidate.package_id);
  // The timer is parented to the controller. The package id is captured by value, so the
  // auto-close outcome names the card that timed out.
  auto* timer = new QTimer(this);
  timer->setSingleShot(true);
  QPointer self(this);
  connect(timer, &QTimer::timeout, this, [self, package = candidate.package_id] {
    if (!self) return;
    self->report_outcome(QStringLiteral("auto_closed"), package);
    self->close();
  });
  timer->start(timings_.auto_close);
  auto_close_ = timer;
}

QWidget* InterjectionController::build_card(const Candidate& candidate, Accounting accounting) {
  // The card paints its own rounded surface with a radius of 12 and a one-pixel line-coloured
  // border.
  auto* card = new InkView([](QPainter& p, const QRect& r, bool dark) {
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.fillPath(path, Ink::color(Ink::Colour::surface, dark));
    p.setPen(QPen(Ink::color(Ink::Colour::line, dark), 1));
    p.drawPath(path);
  });
  // A floating tool window of its own: no frame, above the others, never given the focus.
  card->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
  // Showing without activation keeps focus in the user's current window. The translucent
  // background leaves the corners outside the rounded shape see-through.
  card->setAttribute(Qt::WA_ShowWithoutActivating);
  card->setAttribute(Qt::WA_TranslucentBackground);
  card->setFocusPolicy(Qt::NoFocus);
  card->setObjectName(QStringLiteral("interjection_card"));
  card->setWindowTitle(QStringLiteral("Vesk"));
  card->resize(kCardWidth, kCardStartHeight);
  // The filter lets the controller see this card's Close event; window_will_close treats any
  // window other than the digest and settings windows as the card and calls close().
  card->installEventFilter(this);

  auto* stack = new QVBoxLayout(card);
  stack->setContentsMargins(kEdge, 16, kEdge, 16);
  stack->setSpacing(12);
  // With this constraint the layout fixes the card's minimum and maximum size to its own hints.
  stack->setSizeConstraint(QLayout::SetMinAndMaxSize);
  // Each row is a wrapping label at the shared text width, limited to the given line count and
  // named for lookup. Rows stack in call order: heading, label, context, evidence, buttons,
  // metrics, mute, then feedback.
  const auto row = [&](const char* name, const QString& text, double points, QFont::Weight weight, Ink::Colour colour,
                       int lines) {
    InkLabel* label = wrapping_label(text, points, weight, colour, lines, kTextWidth);
    label->setObjectName(QLatin1String(name));
    stack->addWidget(label);
    return label;
  };
  const AccountingRule rule = accounting_rule(accounting);
  row("heading", heading_of(candidate.kind), 10, QFont::DemiBold, Ink::Colour::muted, 1);
  row("label", candidate.label, 17, QFont::DemiBold, Ink::Colour::text, 4);
  row("context", QStringLiteral("Related to ") + candidate.context, 12, QFont::Normal, Ink::Colour::text2, 2);
  // Reopened items get a fixed line; other cards describe their source count and kind.
  row("evidence",
      accounting == Accounting::semantic_card ? QStringLiteral("Review the evidence behind this reopened item.")
                                              : evidence_line(candidate.sources, candidate.kind),
      11, QFont::Normal, Ink::Colour::text2, 2);

  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(10);
  InkButton* open = InkButton::make(QStringLiteral("Open sources"), InkButton::Tone::primary);
  InkButton* later = InkButton::make(QStringLiteral("Not now"), InkButton::Tone::quiet);
  // Both buttons have a fixed height of 28 and take no focus, matching the card's refusal of
  // keyboard focus.
  for (InkButton* b : {open, later}) {
    b->setFixedHeight(28);
    b->setFocusPolicy(Qt::NoFocus);
    buttons->addWidget(b);
  }
  open->setObjectName(QStringLiteral("open"));
  later->setObjectName(QStringLiteral("later"));
  // The trailing stretch keeps the two buttons packed at the left.
  buttons->addStretch();
  stack->addLayout(buttons);
  connect(open, &QPushButton::clicked, this, [this] { open_clicked(); });
  connect(later, &QPushButton::clicked, this, [this] { later_clicked(); });

  // Under the preview switch the card shows one shown today, whatever the real count is.
  const std::int64_t today = switch_on("VESK_INTERJECTION_PREVIEW") ? 1 : signals_.shown_today;
  // Relevance appears in the metrics only when the accounting rule allows it.
  row("metrics",
      card_metrics(rule.shows_relevance ? std::optional(candidate.confidence) : std::nullopt, today,
                   policy::daily_cap(), signals_.shown_total, signals_.opened_total),
      10, QFont::Normal, Ink::Colour::muted, 2);
  InkButton* mute = InkButton::make(QStringLiteral("Don't remind me about this kind"), InkButton::Tone::quiet);
  mute->setObjectName(QStringLiteral("mute"));
  mute->setFocusPolicy(Qt::NoFocus);
  stack->addWidget(mute, 0, Qt::AlignLeft);
  connect(mute, &QPushButton::clicked, this, [this] { mute_clicked(); });
  // The mute button and feedback label are remembered so later replies can update this card;
  // show_card_feedback checks that the label still belongs to the current panel.
  card_mute_button_ = mute;
  InkLabel* feedback = row("feedback", QString(), 11, QFont::Normal, Ink::Colour::flag, 3);
  // The hidden feedback label takes no room, so the first measured height leaves it out.
  feedback->hide();
  card_feedback_ = feedback;
  // The layout is activated first so that its size hint reflects all the rows before the card
  // takes that height at the fixed width.
  stack->activate();
  card->resize(kCardWidth, stack->sizeHint().height());
  return card;
}

// The card is re-measured after its content changes, for example when feedback appears. The width
// stays at 390 and only the height follows the layout.
void InterjectionController::fit_card() {
  if (!panel_ || panel_->layout() == nullptr) return;
  panel_->layout()->activate();
  panel_->resize(kCardWidth, panel_->layout()->sizeHint().height());
}

// The card goes to the top-right of the primary screen's available area, inset by 18. For example,
// with available x from 0 to 1439, right() is 1439, so a 390-wide card lands at x = 1440 − 390 −
// 18 = 1032, and y is the top plus 18. With no screen the card keeps its position.
void InterjectionController::place(QWidget* card) {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr || card == nullptr) return;
  const QRect visible = screen->availableGeometry();
  card->move(visible.right() + 1 - card->width() - kEdge, visible.top() + kEdge);
}

void InterjectionController::show_card_feedback(const QString& text, bool is_failure) {
  // The ancestry check rejects a feedback label left over from a replaced card.
  if (!panel_ || !card_feedback_ || !panel_->isAncestorOf(card_feedback_)) return;
  set_label_text(card_feedback_, text);
  card_feedback_->set_colour(is_failure ? Ink::Colour::flag : Ink::Colour::text2);
  card_feedback_->show();
  // After the label appears, the card grows and is placed again at the corner.
  fit_card();
  place(panel_);
}

void InterjectionController::open_clicked() {
  if (!current_) return;
  // The candidate is copied before close() resets current_, so the open callback still receives
  // it.
  const Candidate candidate = *current_;
  if (accounting_rule(current_accounting_).records_shown) record(QStringLiteral("opened"), candidate);
  report_outcome(QStringLiteral("opened"), candidate.package_id);
  close();
  if (open_sources_) open_sources_(candidate);
}

void InterjectionController::later_clicked() {
  // "dismissed" is reported only while a card is current, but close() runs either way.
  if (current_) report_outcome(QStringLiteral("dismissed"), current_->package_id);
  close();
}

void InterjectionController::mute_clicked() {
  // Repeated taps while a save is in flight are ignored. Auto-close is cancelled so the card stays
  // up to show the result.
  if (!current_ || mute_pending_) return;
  cancel_auto_close();
  if (current_accounting_ == Accounting::none)
    return show_card_feedback(QStringLiteral("Preview only. No preference was changed."), false);
  mute_pending_ = true;
  if (card_mute_button_) card_mute_button_->setEnabled(false);
  show_card_feedback(QStringLiteral("Saving preference\u2026"), false);
  // The panel and candidate are captured so the reply can tell whether the same card is still on
  // screen.
  const QPointer<QWidget> panel = panel_;
  const Candidate candidate = *current_;
  client_.send(requests::set_interjection_kind_stance(candidate.kind.toStdString(), "muted"),
               [self = QPointer(this), panel, candidate](std::optional<Reply> reply) {
    if (!self) return;
    const bool confirmed = is_ok(reply);
    // A confirmed mute refreshes the signals and reports the outcome even if the card has since
    // gone; only the on-card changes depend on the card still being current.
    if (confirmed) {
      self->refresh_signals();
      self->report_outcome(QStringLiteral("muted"), candidate.package_id);
    }
    if (self->panel_ != panel || self->current_ != candidate) return;
    self->mute_pending_ = false;
    if (self->card_mute_button_) self->card_mute_button_->setEnabled(true);
    // On success the card closes. On failure the button is re-enabled and the message shows in the
    // flag colour.
    if (confirmed) return self->close();
    self->show_card_feedback(QStringLiteral("Could not save this preference. Try again; this kind is not muted yet."), true);
  });
}

// close() can be called repeatedly: each step checks for or clears its state, and the accounting
// falls back to none.
void InterjectionController::close() {
  cancel_auto_close();
  if (panel_) {
    panel_->removeEventFilter(this);
    panel_->hide();
    panel_->deleteLater();
  }
  panel_ = nullptr;
  current_.reset();
  mute_pending_ = false;
  current_accounting_ = Accounting::none;
}

// The digest and settings windows are only hidden, not released as they are when closed.
void InterjectionController::suppress_for_presentation() {
  close();
  if (digest_window_) digest_window_->hide();
  if (settings_window_) settings_window_->hide();
}

bool InterjectionController::eventFilter(QObject* watched, QEvent* event) {
  // The event is never consumed; the base filter's result is returned.
  if (event->type() == QEvent::Close) window_will_close(watched);
  return QObject::eventFilter(watched, event);
}

void InterjectionController::window_will_close(QObject* window) {
  // Closing the digest window releases it, draws a fresh revision id and clears the pending flag.
  // Closing the settings window only releases it.
  if (window == digest_window_.data()) {
    digest_window_->removeEventFilter(this);
    digest_window_->deleteLater();
    digest_window_ = nullptr;
    digest_revision_ = QUuid::createUuid();
    digest_pending_ = false;
  } else if (window == settings_window_.data()) {
    settings_window_->removeEventFilter(this);
    settings_window_->deleteLater();
    settings_window_ = nullptr;
  } else {
    // Any other watched object is the card, so its Close ends the current interjection.
    close();
  }
}

}  // namespace vesk_app::interjection
