// The inbox "What it knows about you": the open merge proposals as decision cards, and the
// best-ranked people and work the memory recognises.
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "vesk_app/ask/ask_style.h"
#include "vesk_app/ask/ask_window.h"
#include "vesk_app/ask/inbox_texts.h"
#include "vesk_app/ask/result_rows.h"
#include "vesk_app/ask/stack_column.h"
#include "vesk_app/daemon_client.h"
#include "vesk_app/text_styles.h"

namespace vesk_app::ask {
namespace {

// kCards is the most proposal cards the inbox draws, whatever the reply holds.
constexpr std::int64_t kCards = 25;

// A rounded track with a fill `fraction` of its width.
QWidget* strength_bar(double fraction, int width) {
  // fraction is not clamped here; the inbox passes values between 0.02 and 1. The fill covers
  // r.width() × fraction, and the dark flag picks the palette.
  auto* bar = new InkView([fraction](QPainter& p, const QRect& r, bool dark) {
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath track;
    track.addRoundedRect(QRectF(r), 2, 2);
    p.fillPath(track, Ink::color(Ink::Colour::sunken, dark));
    QPainterPath fill;
    fill.addRoundedRect(QRectF(r.x(), r.y(), r.width() * fraction, r.height()), 2, 2);
    QColor amber = Ink::color(Ink::Colour::amber, dark);
    amber.setAlphaF(0.8f);
    p.fillPath(fill, amber);
  });
  bar->setFixedSize(width, 4);
  bar->setProperty("fraction", fraction);
  return bar;
}

// Returns the index just after the label, or the end of the stack when the label is null or no
// longer in it.
int after(const StackColumn& stack, const QPointer<QLabel>& label) {
  const int i = label ? stack.index_of(label) : -1;
  return i < 0 ? stack.count() : i + 1;
}

}  // namespace

void AskWindow::show_inbox() {
  show();
  open_inbox();
}

// Setting top_ to the inbox means entity pages opened from here lead back to it. Both requests are
// sent together, each guarded by the same generation stamp. Each retry button stays hidden until
// its request fails, and either one rebuilds the whole inbox.
void AskWindow::open_inbox() {
  set_compact(false);
  if (field_ != nullptr) field_->setFocus();
  close_inspector();
  screen_ = {ScreenKind::inbox, {}};
  top_ = {TopKind::inbox, {}, {}};
  update_hint();
  const std::uint64_t stamp = ++generation_;
  clear();
  const int w = width();
  stack_->add(one_line(QStringLiteral("What it knows about you"), title_font(), Ink::Colour::text, w));
  stack_->add(spacer(12));
  stack_->add(text_styles::section(QStringLiteral("waiting on you")));
  QPointer<QLabel> proposals_status = wrapping(QStringLiteral("Loading uncertain items\u2026"), 12, Ink::Colour::text2, w);
  stack_->add(proposals_status);
  QPointer<QWidget> retry_proposals = button(QStringLiteral("Retry inbox"), InkButton::Tone::quiet, [this] { open_inbox(); });
  retry_proposals->hide();
  stack_->add(retry_proposals);
  QPointer self(this);
  // Up to 500 proposals are requested, so the count can exceed the kCards cards drawn.
  send(requests::proposals(500), [self, stamp, proposals_status, retry_proposals](std::optional<Reply> reply) {
    if (self && self->generation_ == stamp) self->show_inbox_proposals(proposals_status, retry_proposals, reply);
  });
  stack_->add(spacer(18));
  stack_->add(text_styles::section(QStringLiteral("what it recognises")));
  QPointer<QLabel> recognised_status =
      wrapping(QStringLiteral("Loading recognised people and work\u2026"), 12, Ink::Colour::text2, w);
  stack_->add(recognised_status);
  QPointer<QWidget> retry_recognised = button(QStringLiteral("Retry recognised items"), InkButton::Tone::quiet, [this] { open_inbox(); });
  retry_recognised->hide();
  stack_->add(retry_recognised);
  send(requests::top(200), [self, stamp, recognised_status, retry_recognised](std::optional<Reply> reply) {
    if (self && self->generation_ == stamp) self->show_recognised(recognised_status, retry_recognised, reply);
  });
  stack_->layout_and_scroll_to_top();
}

// Example: n=30 gives "30 guesses …  Showing the first 25." and a footer saying 5 more are
// waiting. With n=1 the text reads "1 guess".
void AskWindow::show_inbox_proposals(QPointer<QLabel> status, QPointer<QWidget> retry, const std::optional<Reply>& reply) {
  if (!reply) {
    if (status) status->setText(QStringLiteral("Could not load uncertain items. Vesk could not look; this is not an empty queue."));
    if (retry) retry->show();
    return;
  }
  if (retry) retry->hide();
  const auto all = objects_of(*reply, "proposals");
  const auto n = static_cast<std::int64_t>(all.size());
  const std::int64_t s = std::min(n, kCards);
  if (n == 0) {
    if (status)
      status->setText(QStringLiteral("Nothing is waiting. This screen does not need you often \u2014 it only fills up when "
                                     "Vesk is unsure about something it read."));
    return;
  }
  QString text = QString::number(n) + QStringLiteral(" guess") + (n == 1 ? QString() : QStringLiteral("es")) +
                 QStringLiteral(" the engine cannot settle on its own. None of them affects an answer until you choose.");
  if (n > s) text += QStringLiteral("  Showing the first ") + QString::number(s) + QStringLiteral(".");
  if (status) status->setText(text);
  int at = after(*stack_, status);
  const int w = width();
  for (std::int64_t i = 0; i < s; ++i) {
    const Reply& p = *all[static_cast<std::size_t>(i)];
    const auto proposal = MergeCard::of(p);
    // A proposal that MergeCard::of cannot read is skipped, yet it still counts in n.
    if (!proposal) continue;
    auto* card = merge_card(*proposal, 10, w, merge_method(string_member(p, "method")));
    stack_->insert(at++, card);
  }
  const QString footer =
      n <= s ? QStringLiteral("Clear these ") + QString::number(n) + QStringLiteral(" and you can close this.")
             : QString::number(n - s) + QStringLiteral(" more are waiting. The queue is growing faster than it can be cleared "
                                                       "\u2014 Vesk writes a new entity when it reads the same path at a different "
                                                       "scroll position.");
  stack_->insert(at, note(footer, w, Ink::Colour::text2));
}

// The card's object name "pair:<a_id>:<b_id>" is what retire_cards matches. Each "Use this name"
// button stores its node id in its object name. judge finds the buttons and the "merge-feedback"
// label by walking the card's layout, so that structure must stay.
QWidget* AskWindow::merge_card(const MergeCard& proposal, int spacing, int inner, const QString& how) {
  auto* card = new QWidget();
  auto* v = new QVBoxLayout(card);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(spacing);
  v->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  card->setObjectName(QStringLiteral("pair:%1:%2").arg(proposal.a_id).arg(proposal.b_id));
  v->addWidget(wrapping(QStringLiteral("Do these names refer to the same thing?"), 13.5, Ink::Colour::text, inner), 0,
               Qt::AlignLeft);
  if (!how.isEmpty()) v->addWidget(note(how, inner), 0, Qt::AlignLeft);
  const std::int64_t id = proposal.id;
  const auto name_row = [&](std::int64_t node, const QString& name, std::int64_t count) {
    auto* row = new QWidget();
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(12);
    auto* names = new QWidget();
    auto* nv = new QVBoxLayout(names);
    nv->setContentsMargins(0, 0, 0, 0);
    nv->setSpacing(3);
    auto* use = InkButton::make(QStringLiteral("Use this name"), InkButton::Tone::quiet);
    // The names wrap 140 short of the card, or sooner where this system's button is wider.
    const int names_width = std::min(inner - 140, inner - 12 - use->sizeHint().width());
    auto* name_label = wrapping(name, 13.5, Ink::Colour::text, names_width);
    name_label->setToolTip(name);
    nv->addWidget(name_label);
    nv->addWidget(note(QString::number(count) + QStringLiteral(" observation") + (count == 1 ? QString() : QStringLiteral("s")),
                       names_width));
    h->addWidget(names, 0, Qt::AlignVCenter);
    use->setFocusPolicy(Qt::NoFocus);
    use->setFixedHeight(28);
    // The kept node id is parsed back from the object name at click time. If parsing fails, keep
    // is nullopt.
    use->setObjectName(QString::number(node));
    use->setToolTip(QStringLiteral("Merge both items and keep the name: ") + name);
    QObject::connect(use, &QPushButton::clicked, this, [this, use, id] {
      bool ok = false;
      const std::int64_t keep = use->objectName().toLongLong(&ok);
      judge(use, id, ok ? std::optional(keep) : std::nullopt, QStringLiteral("merged"));
    });
    h->addWidget(use, 0, Qt::AlignVCenter);
    h->addStretch();
    v->addWidget(row, 0, Qt::AlignLeft);
  };
  name_row(proposal.a_id, proposal.a, proposal.a_sources);
  name_row(proposal.b_id, proposal.b, proposal.b_sources);
  auto* separate_row = new QWidget();
  auto* sh = new QHBoxLayout(separate_row);
  sh->setContentsMargins(0, 0, 0, 0);
  auto* separate = InkButton::make(QStringLiteral("Keep them separate"), InkButton::Tone::quiet);
  separate->setFocusPolicy(Qt::NoFocus);
  separate->setFixedHeight(28);
  QObject::connect(separate, &QPushButton::clicked, this,
                   [this, separate, id] { judge(separate, id, std::nullopt, QStringLiteral("kept apart")); });
  sh->addWidget(separate);
  v->addWidget(separate_row, 0, Qt::AlignLeft);
  v->addWidget(note(QStringLiteral("Choosing a name merges both items. Keeping them separate rejects this match."), inner), 0,
               Qt::AlignLeft);
  // The feedback label stays hidden until judge shows a saving, or failure, message.
  auto* feedback = note(QString(), inner);
  feedback->setObjectName(QStringLiteral("merge-feedback"));
  feedback->hide();
  v->addWidget(feedback, 0, Qt::AlignLeft);
  return card;
}

// Only one judgment per proposal id is in flight, so repeated clicks are ignored. The stamp is the
// current generation, not a new one, so leaving the page makes the reply stale.
void AskWindow::judge(QPushButton* sender, std::int64_t proposal, std::optional<std::int64_t> keep, const QString& settled) {
  if (pending_merge_judgments_.contains(proposal)) return;
  // Each button sits in a row widget inside the card, so the card is two parents up. That is why
  // "Keep them separate" also has a row of its own.
  QWidget* card = sender->parentWidget() != nullptr ? sender->parentWidget()->parentWidget() : nullptr;
  if (card == nullptr || card->layout() == nullptr) return;
  const std::uint64_t stamp = generation_;
  pending_merge_judgments_.insert(proposal);
  std::vector<QPointer<QPushButton>> buttons;
  QPointer<InkLabel> feedback;
  for (int i = 0; i < card->layout()->count(); ++i) {
    QWidget* view = card->layout()->itemAt(i)->widget();
    if (view == nullptr) continue;
    // The name-row buttons are direct children of their rows, so FindDirectChildrenOnly reaches
    // all of them.
    for (auto* b : view->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly)) {
      b->setEnabled(false);
      buttons.emplace_back(b);
    }
    if (!feedback && view->objectName() == QLatin1String("merge-feedback")) feedback = dynamic_cast<InkLabel*>(view);
  }
  const auto say = [](const QPointer<InkLabel>& label, const QString& text, Ink::Colour colour) {
    if (!label) return;
    label->set_colour(colour);
    label->setText(text);
    label->show();
  };
  say(feedback, QStringLiteral("Saving your decision\u2026"), Ink::Colour::text2);
  QPointer<QWidget> card_ref(card);
  send(requests::judge_merge(proposal, keep),
               [self = QPointer(this), stamp, proposal, card_ref, buttons, feedback, settled, say](std::optional<Reply> reply) {
                 if (!self) return;
                 // The pending mark is cleared even when the page has changed, so a rebuilt card
                 // for the same proposal can be judged again.
                 self->pending_merge_judgments_.erase(proposal);
                 if (self->generation_ != stamp) return;
                 if (reply && string_member(*reply, "kind") == "ok") {
                   if (!card_ref) return;
                   empty_layout(card_ref->layout());
                   card_ref->layout()->addWidget(note(settled, self->width()));
                   // The last ':'-separated piece of state is read as a node id; for example, a
                   // state ending ":42" retires the other cards that name node 42.
                   if (const auto state = string_member(*reply, "state")) {
                     const QStringList pieces = QString::fromStdString(*state).split(QLatin1Char(':'), Qt::SkipEmptyParts);
                     bool ok = false;
                     const std::int64_t node = pieces.isEmpty() ? 0 : pieces.last().toLongLong(&ok);
                     if (ok) self->retire_cards(node, card_ref);
                   }
                   return;
                 }
                 // On failure, the buttons that still exist are enabled again.
                 for (const auto& b : buttons)
                   if (b) b->setEnabled(true);
                 say(feedback, QStringLiteral("Could not confirm this decision. Try again."), Ink::Colour::flag);
               });
}

// Every card in the stack whose "pair:" name contains node, except the card just judged, is
// emptied and replaced with a note.
void AskWindow::retire_cards(std::int64_t node, QWidget* except) {
  for (QWidget* view : stack_->views()) {
    if (view == except || view->layout() == nullptr || !view->objectName().startsWith(QLatin1String("pair:"))) continue;
    QStringList pieces = view->objectName().split(QLatin1Char(':'), Qt::SkipEmptyParts);
    pieces.removeFirst();
    bool names = false;
    for (const QString& piece : pieces) {
      bool ok = false;
      // Checking ok prevents a non-numeric piece, which parses to 0, from matching node 0.
      if (piece.toLongLong(&ok) == node && ok) names = true;
    }
    if (!names) continue;
    empty_layout(view->layout());
    view->layout()->addWidget(note(QStringLiteral("no longer applies \u2014 one of these was just merged"), width()));
  }
}

void AskWindow::show_recognised(QPointer<QLabel> status, QPointer<QWidget> retry, const std::optional<Reply>& reply) {
  if (!reply) {
    if (status) status->setText(QStringLiteral("Could not load recognised items. Vesk could not look; this is not an empty list."));
    if (retry) retry->show();
    return;
  }
  if (retry) retry->hide();
  const auto nodes = objects_of(*reply, "nodes");
  if (nodes.empty()) {
    if (status)
      status->setText(QStringLiteral("Nothing yet. Vesk writes an entity down when it has seen the same name on your screen "
                                     "more than once."));
    return;
  }
  if (status) status->hide();
  double best = 0;
  bool any_score = false;
  for (const Reply* n : nodes)
    if (auto s = number_member(*n, "score")) {
      // best is the highest score present. If no node has a score, it becomes 1.0.
      best = any_score ? std::max(best, *s) : *s;
      any_score = true;
    }
  if (!any_score) best = 1.0;
  int at = after(*stack_, status);
  const int w = width();
  bool any = false;
  // Only kinds in kForegroundKinds are shown; any records whether at least one group was.
  for (auto& [kind, list] : grouped(nodes)) {
    if (!kForegroundKinds.contains(kind)) continue;
    any = true;
    auto* header = note(group_header(kind, list.size()));
    header->setFont(text_styles::font(9, QFont::Medium, true));
    stack_->insert(at++, header);
    for (const Reply* node : list) {
      const auto label = string_member(*node, "label");
      const auto id = int_member(*node, "node_id");
      if (!label || !id) continue;
      QStringList detail;
      if (const std::int64_t a = int_member(*node, "aliases").value_or(0); a >= 1)
        detail << QStringLiteral("+") + QString::number(a) + QStringLiteral(" other spelling") + (a == 1 ? QString() : QStringLiteral("s"));
      detail << source_phrase(*node);
      if (auto seen = last_seen(*node, now_ms())) detail << *seen;
      // Example: best=8 and score=2 give a bar at 0.25, and score 0.05 is raised to 0.02 so the
      // bar stays visible. A missing score also gives 0.02. The 0.0001 floor avoids dividing by
      // zero when every score is 0.
      const double f = std::clamp(number_member(*node, "score").value_or(0) / std::max(best, 0.0001), 0.02, 1.0);
      const QString name = QString::fromStdString(*label);
      auto* row = new Row(w,
                          {one_line(name, text_styles::font(13.5, QFont::Normal), Ink::Colour::text, w - 14),
                           note(detail.join(QStringLiteral("  \u00B7  ")), w - 14), strength_bar(f, w - 14)},
                          false);
      // The kind for the entity page comes from the group key, not from the node.
      const Origin origin{*id, name, QString::fromStdString(kind), int_member(*node, "sources").value_or(0)};
      row->set_on_open([self = QPointer(this), origin] {
        if (self) self->open_entity(origin);
      });
      stack_->insert(at++, row);
    }
    stack_->insert(at++, spacer(10));
  }
  if (!any)
    stack_->insert(at, wrapping(QStringLiteral("Nothing yet of the kind worth knowing \u2014 no people, no projects, no open "
                                               "work. Vesk recognises a path because a path has a shape; a person or a task on "
                                               "your screen has none, and nothing here reads for meaning yet."),
                                13.5, Ink::Colour::text2, w));
}

}  // namespace vesk_app::ask
