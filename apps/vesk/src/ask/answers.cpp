// Asking a question and drawing the answer, its failure, its evidence and the copy for agents.
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "vesk_app/ask/answer_texts.h"
#include "vesk_app/ask/ask_style.h"
#include "vesk_app/ask/ask_window.h"
#include "vesk_app/ask/result_rows.h"
#include "vesk_app/ask/stack_column.h"
#include "vesk_app/daemon_client.h"
#include "vesk_app/text_styles.h"

namespace vesk_app::ask {
namespace {

// An unset optional becomes an empty QString.
QString qs(const std::optional<std::string>& s) { return QString::fromStdString(s.value_or("")); }

}  // namespace

// Questions shorter than three characters after trimming are ignored. Per-answer state and
// correction data are reset before sending, so nothing from the previous answer carries over.
void AskWindow::ask(const QString& question) {
  const QString q = question.trimmed();
  if (q.size() < 3) return;
  close_inspector();
  set_compact(false);
  answer_id_ = next_token_++;
  answer_details_expanded_ = false;
  correction_states_.clear();
  correction_evidence_.clear();
  screen_ = {};
  top_ = {};
  update_hint();
  // The callback drops its reply if the window is gone or generation_ has moved on. Any later ask,
  // show of a fresh panel, or restore_top of an answer increments generation_, so only the newest
  // request draws.
  const std::uint64_t g = ++generation_;
  state(QStringLiteral("Generating an answer"),
        QStringLiteral("Searching local evidence first, then asking the enabled answer model."));
  send(requests::ask(q.toStdString()), [self = QPointer(this), g, q](std::optional<Reply> reply) {
    if (!self || self->generation_ != g) return;
    // No reply at all is reported as an unreachable daemon and marked retryable.
    if (!reply) {
      self->render_ask_failure(q, QStringLiteral("daemon_unreachable"), QStringLiteral("Vesk is not running or could not be reached."),
                               true, std::nullopt);
      return;
    }
    // A failure_code wins over any answer. In that case the answer field carries the failure
    // message, with a default when it is absent.
    if (auto code = string_member(*reply, "failure_code")) {
      self->render_ask_failure(q, QString::fromStdString(*code),
                               QString::fromStdString(string_member(*reply, "answer").value_or("The answer could not be completed.")),
                               bool_member(*reply, "retryable").value_or(false), int_member(*reply, "quota_reset_at"));
      return;
    }
    // Only a reply with an answer string becomes top_, which later redraws, detail toggles and
    // copying read from.
    if (string_member(*reply, "answer")) {
      self->top_ = {TopKind::answer, q, *reply};
      self->render_answer(*reply);
      return;
    }
    // A reply with neither a failure code nor an answer is shown as invalid_response.
    self->render_ask_failure(q, QStringLiteral("invalid_response"),
                             QStringLiteral("Vesk returned an answer response it could not display."), true, std::nullopt);
  });
}

// Keeps the question for Retry. For quota_exceeded with a reset time, the time is taken as seconds
// and multiplied by 1000 for the millisecond formatter. Retry appears when the failure is
// retryable or an access code; otherwise a note says local search still works.
void AskWindow::render_ask_failure(const QString& question, const QString& code, const QString& message_text,
                                   bool retryable, std::optional<std::int64_t> reset_at) {
  clear();
  failed_question_ = question;
  const int w = width();
  stack_->add(text_styles::section(failure_title(code)));
  const bool access = service_access_code(code);
  stack_->add(wrapping(access ? QStringLiteral("Answers are provided by Vesk. You do not need a model-provider account or "
                                               "API key. Your local memory and search remain available.")
                              : message_text,
                       13.5, Ink::Colour::text2, w));
  if (code == QLatin1String("quota_exceeded") && reset_at)
    stack_->add(note(QStringLiteral("This device can ask again after ") + Style::medium_date_short_time(*reset_at * 1000) +
                         QStringLiteral("."),
                     w));
  if (retryable || access) {
    stack_->add(button(QStringLiteral("Retry"), InkButton::Tone::quiet, [this] {
      // failed_question_ is read when the button is clicked, not when it is drawn.
      if (failed_question_) ask(*failed_question_);
    }));
  } else {
    stack_->add(note(QStringLiteral("Searching your local memory still works and does not use answer quota."), w));
  }
  stack_->layout_and_scroll_to_top();
}

void AskWindow::toggle_answer_details() {
  if (top_.kind != TopKind::answer) return;
  answer_details_expanded_ = !answer_details_expanded_;
  const Reply reply = top_.reply;
  render_answer(reply);
}

// Draws the answer, a details toggle and a details block visible only when expanded. Claim tags
// restart at 1 on every draw and skip empty claims. That keeps them matched to correction_states_
// and correction_evidence_, which survive redraws and are cleared only by ask and a fresh show,
// and to agent_copy_text's numbering.
void AskWindow::render_answer(const Reply& reply) {
  clear();
  failed_question_.reset();
  claim_correction_by_tag_.clear();
  next_claim_correction_tag_ = 1;
  const int w = width();
  stack_->add(wrapping(qs(string_member(reply, "answer")), 16, Ink::Colour::text, w));
  stack_->custom_spacing_after_last(16);
  stack_->add(button(answer_details_expanded_ ? QStringLiteral("Hide details") : QStringLiteral("Details & corrections"),
                     InkButton::Tone::quiet, [this] { toggle_answer_details(); }));

  auto* details = new QWidget();
  auto* d = new QVBoxLayout(details);
  d->setContentsMargins(0, 0, 0, 0);
  d->setSpacing(6);
  d->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  details->setFixedWidth(w);
  details->setVisible(answer_details_expanded_);

  bool any_claim = false;
  for (const Reply* claim : objects_of(reply, "claims")) {
    const auto text = string_member(*claim, "text");
    if (!text || text->empty()) continue;
    // E.g. claims [a, empty, b] give a tag 1 and b tag 2.
    const int tag = next_claim_correction_tag_++;
    const QString claim_text = QString::fromStdString(*text);
    const std::vector<std::int64_t> frames = claim_frames(*claim);
    claim_correction_by_tag_[tag] = {claim_text, frames};
    auto* sentence = wrapping(claim_text, 14, Ink::Colour::text, w - 14);
    auto* view = new ClaimCorrectionView(w - 14, static_cast<std::int64_t>(frames.size()));
    view->set_interpretations(ClaimCorrectionView::Interpretation::parse(objects_of(*claim, "alternatives")));
    // Earlier evidence and correction state are restored onto the new view, so toggling details or
    // returning to the answer keeps corrections in progress.
    if (auto e = correction_evidence_.find(tag); e != correction_evidence_.end()) view->set_evidence(e->second);
    if (auto s = correction_states_.find(tag); s != correction_states_.end()) view->set_state(s->second);
    // Each callback holds a QPointer and does nothing once the window is destroyed.
    QPointer self(this);
    view->on_reject_interpretation = [self, tag](const ClaimCorrectionView::Interpretation& reading) {
      if (self) self->correct_claim(tag, QStringLiteral("fact_wrong"), reading);
    };
    view->on_choose = [self, tag](const QString& judgement) {
      if (self) self->correct_claim(tag, judgement, std::nullopt);
    };
    view->on_inspect_memory = [self](const QString& kind, std::int64_t id) {
      if (self) self->open_correction_memory(kind, id);
    };
    const Origin origin{0, claim_text, QStringLiteral("claim"), static_cast<std::int64_t>(frames.size())};
    view->on_inspect_source = [self, origin](std::int64_t frame) {
      if (self) self->open_frame(frame, origin);
    };
    correction_views_[tag] = view;
    d->addWidget(new Row(w, {sentence, view}, false), 0, Qt::AlignLeft);
    any_claim = true;
  }
  if (any_claim) d->addSpacing(10);  // a spacer item takes no spacing of its own

  const auto evidence = objects_of(reply, "evidence");
  const auto sources = objects_of(reply, "sources");
  // Evidence rows are preferred. Source rows are drawn only when there is no evidence, and rows
  // whose builder returns null are left out.
  if (!evidence.empty()) {
    d->addWidget(text_styles::section(QStringLiteral("sources used for this answer")), 0, Qt::AlignLeft);
    for (const Reply* e : evidence)
      if (QWidget* row = answer_evidence_row(*e)) d->addWidget(row, 0, Qt::AlignLeft);
  } else if (!sources.empty()) {
    d->addWidget(text_styles::section(QStringLiteral("sources used for this answer")), 0, Qt::AlignLeft);
    for (const Reply* s : sources)
      if (QWidget* row = entity_row(*s, true)) d->addWidget(row, 0, Qt::AlignLeft);
  }
  auto* copy = button(QStringLiteral("Copy for agent"), InkButton::Tone::primary, [this] { copy_for_agent(); });
  copy->setFixedHeight(28);
  d->addWidget(copy, 0, Qt::AlignLeft);
  d->addWidget(note(QStringLiteral("Copies this answer and source summaries. Screenshots and hidden screen text stay local."), w),
               0, Qt::AlignLeft);
  stack_->add(details);
  stack_->add(spacer(12));
  stack_->layout_and_scroll_to_top();
}

QWidget* AskWindow::answer_evidence_row(const Reply& e) {
  const auto number = number_member(e, "frame_id");
  if (!number) return nullptr;
  const auto f = static_cast<std::int64_t>(*number);
  const bool screen = f >= 1;
  const int w = width();
  QString title_text = qs(string_member(e, "app_name")).trimmed();
  if (title_text.isEmpty()) title_text = screen ? QStringLiteral("Unknown application") : QStringLiteral("Agent conversation");
  QString detail;
  if (auto url = string_member(e, "document_url")) detail = QString::fromStdString(*url);
  else if (auto context = string_member(e, "context")) detail = QString::fromStdString(*context);
  else detail = screen ? QStringLiteral("Window context unavailable") : QStringLiteral("Conversation context unavailable");
  if (detail.startsWith(QLatin1String("file://"))) {
    const QUrl url(detail);
    if (url.isValid()) detail = url.path();
  }
  QStringList meta;
  // The meta line is the relative time when known, then the kind, then "directly cited", joined by
  // middle dots.
  if (auto when = evidence_when(e, now_ms())) meta << *when;
  meta << (screen ? QStringLiteral("screen evidence") : QStringLiteral("agent conversation")) << QStringLiteral("directly cited");
  auto* title_label = one_line(title_text, text_styles::font(13.5, QFont::Medium), Ink::Colour::text, w - 14, Qt::ElideRight);
  auto* detail_label = one_line(detail, text_styles::font(10.5, QFont::Normal, true), Ink::Colour::muted, w - 14);
  auto* meta_label = note(meta.join(QStringLiteral("  \u00B7  ")), w - 14, screen ? Ink::Colour::text2 : Ink::Colour::agent);
  auto* row = new Row(w, {title_label, detail_label, meta_label}, false);
  if (screen) {
    const Origin origin{0, detail, QStringLiteral("evidence"), 1};
    row->set_on_open([self = QPointer(this), f, origin] {
      if (self) self->open_frame(f, origin);
    });
  }
  return row;
}

// Refuses when no answer is on top, its text is empty, or any correction is still saving. Tags of
// saved corrections are passed on so those claims are omitted. The clipboard is read back, and a
// mismatch returns false without a hint; on success the hint reverts after 1.5 seconds.
bool AskWindow::copy_for_agent() {
  if (top_.kind != TopKind::answer || top_.reply.empty()) return false;
  const auto answer = string_member(top_.reply, "answer");
  if (!answer || answer->empty()) return false;
  std::set<int> corrected;
  for (const auto& [tag, s] : correction_states_) {
    if (s.kind == ClaimCorrectionView::State::Kind::saving) {
      set_hint(QStringLiteral("Wait for the correction to finish before copying."));
      return false;
    }
    if (s.kind == ClaimCorrectionView::State::Kind::saved) corrected.insert(tag);
  }
  const QString text = agent_copy_text(top_.question, top_.reply, corrected);
  QClipboard* board = QGuiApplication::clipboard();
  if (board == nullptr) return false;
  board->clear();
  board->setText(text);
  if (board->text() != text) return false;
  set_hint(corrected.empty() ? QStringLiteral("Copied for agent \u00B7 no hidden screen text included")
                             : QStringLiteral("Copied for agent \u00B7 corrected claims omitted"));
  QTimer::singleShot(1500, this, [self = QPointer(this)] {
    if (self) self->update_hint();
  });
  return true;
}

}  // namespace vesk_app::ask
