// Sending a claim correction, filing its receipt, and the page of a memory that shares its evidence.
#include "vesk_app/ask/ask_style.h"
#include "vesk_app/ask/ask_window.h"
#include "vesk_app/ask/stack_column.h"
#include "vesk_app/daemon_client.h"

namespace vesk_app::ask {
// An unknown tag does nothing. Without a reading, the claim's own text and all its frames are
// sent; with a reading, only that reading's text and its one frame are sent.
void AskWindow::correct_claim(int tag, const QString& judgement, std::optional<ClaimCorrectionView::Interpretation> reading) {
  const auto claim = claim_correction_by_tag_.find(tag);
  if (claim == claim_correction_by_tag_.end()) return;
  QString text = claim->second.text;
  std::vector<std::int64_t> frames = claim->second.frames;
  // Rejecting a reading records that reading as the wrong fact.
  if (reading) {
    text = reading->text;
    frames = {reading->frame};
  }
  using K = ClaimCorrectionView::State::Kind;
  // A tag that is already saving or saved is not sent again, so repeated clicks make no duplicate
  // request, while a failed or ready tag may retry.
  if (auto s = correction_states_.find(tag);
      s != correction_states_.end() && (s->second.kind == K::saving || s->second.kind == K::saved))
    return;
  // The answer id is captured so the reply can be matched against the answer still on screen when
  // it arrives.
  const std::uint64_t answer = answer_id_;
  // The stored state and any live view both switch to saving before the request goes out, which
  // hides the chooser while it is pending.
  correction_states_[tag] = ClaimCorrectionView::State::saving();
  if (auto v = correction_views_.find(tag); v != correction_views_.end() && v->second)
    v->second->set_state(ClaimCorrectionView::State::saving());
  send(requests::correct_claim(text.toStdString(), judgement.toStdString(), frames),
               [self = QPointer(this), tag, answer, reading](std::optional<Reply> reply) {
                 if (self) self->file_correction(tag, answer, reading, reply);
               });
}

void AskWindow::file_correction(int tag, std::uint64_t answer, std::optional<ClaimCorrectionView::Interpretation> reading,
                                const std::optional<Reply>& reply) {
  // A receipt for an answer that has since been replaced is dropped.
  if (answer != answer_id_) return;
  // A missing reply or one of the wrong kind becomes a failed state.
  ClaimCorrectionView::State s = ClaimCorrectionView::result(reply);
  // For a rejected reading, the receipt is prefixed with the reading's text, for example "Marked
  // wrong: “X”" on one line and the usual receipt below it.
  if (reading && s.kind == ClaimCorrectionView::State::Kind::saved)
    s = ClaimCorrectionView::State::saved(QStringLiteral("Marked wrong: \u201C") + reading->text + QStringLiteral("\u201D\n") +
                                          s.receipt);
  const auto view = correction_views_.find(tag);
  const bool has_view = view != correction_views_.end() && view->second;
  // Evidence is kept per tag beside the state and erased when this reply carries none, so evidence
  // from an earlier attempt does not linger.
  if (auto evidence = ClaimCorrectionView::Evidence::of(reply)) correction_evidence_[tag] = *evidence;
  else correction_evidence_.erase(tag);
  // Evidence is set before the state, so the render triggered by set_state shows both together.
  if (has_view) view->second->set_evidence(ClaimCorrectionView::Evidence::of(reply));
  correction_states_[tag] = s;
  if (has_view) view->second->set_state(s);
}

// Only "entity" or "relationship" with a positive id is opened; anything else returns without
// touching the inspector.
void AskWindow::open_correction_memory(const QString& kind, std::int64_t id) {
  const bool entity = kind == QLatin1String("entity");
  if ((!entity && kind != QLatin1String("relationship")) || id < 1) return;
  // The new generation and request token mean a reply to this request is dropped if the inspector
  // moves on or another memory is opened first, as checked in the callback.
  const std::uint64_t g = ++inspector_generation_;
  // Clearing the origin makes source buttons left from a previous page do nothing until this reply
  // lands.
  correction_memory_origin_.reset();
  clear_inspector();
  set_inspector(true);
  const std::uint64_t r = next_token_++;
  correction_memory_request_ = r;
  inspecting_ = {{0, Origin{id, QString(), kind, 0}}};
  ins_stack_->add(note(QStringLiteral("Opening ") + kind + QStringLiteral("\u2026")));
  // Entities are asked "why"; relationships are asked for their relation evidence.
  const auto line = entity ? requests::why(id) : requests::relation_evidence(id);
  send(line, [self = QPointer(this), g, r, kind, id](std::optional<Reply> reply) {
    if (!self || self->inspector_generation_ != g || self->correction_memory_request_ != r) return;
    self->show_correction_memory(kind, id, reply);
  });
}

void AskWindow::show_correction_memory(const QString& kind, std::int64_t id, const std::optional<Reply>& reply) {
  clear_inspector();
  const bool entity = kind == QLatin1String("entity");
  const int w = Style::inspector_text;
  const auto label = reply ? string_member(*reply, "label") : std::nullopt;
  // The reply is used only if its kind matches the request that was sent and it carries a
  // non-empty label; otherwise the unavailable page with a retry button is shown.
  if (reply && string_member(*reply, "kind") == (entity ? "why" : "relation_evidence") && label && !label->empty()) {
    std::vector<std::int64_t> ids;
    // Entity replies list source objects that each carry a frame_id, while relationship replies
    // give a flat list of frame ids.
    if (entity) {
      for (const Reply* source : objects_of(*reply, "sources"))
        if (auto f = int_member(*source, "frame_id")) ids.push_back(*f);
    } else {
      ids = int_list(*reply, "source_frame_ids").value_or(std::vector<std::int64_t>{});
    }
    // With no source_count, the number of ids found is used instead: three ids and no count give n
    // = 3.
    const std::int64_t n = int_member(*reply, "source_count").value_or(static_cast<std::int64_t>(ids.size()));
    const Origin origin{id, QString::fromStdString(*label), kind, n};
    correction_memory_origin_ = origin;
    ins_stack_->add(one_line(origin.label, title_font(), Ink::Colour::text, w));
    ins_stack_->add(note(QStringLiteral("Related ") + kind + QStringLiteral(" \u00B7 ") + QString::number(n) +
                             QStringLiteral(" source") + (n == 1 ? QString() : QStringLiteral("s")),
                         w));
    ins_stack_->add(note(QStringLiteral("Shares evidence with the correction. This does not establish that the memory is wrong."), w));
    int i = 1;
    // Non-positive frames are skipped without using up a number, so the buttons stay numbered 1,
    // 2, 3.
    for (std::int64_t frame : ids) {
      if (frame < 1) continue;
      ins_stack_->add(button(QStringLiteral("Open source ") + QString::number(i++), InkButton::Tone::quiet, [this, frame] {
        // The origin is read at click time; once it has been reset by a new open, the old button
        // does nothing.
        if (correction_memory_origin_) open_frame(frame, *correction_memory_origin_);
      }));
    }
    // When the reply lists fewer frames than its count, for example 2 of 5, the note reads
    // "Showing 2 of 5 sources."
    if (static_cast<std::int64_t>(ids.size()) < n)
      ins_stack_->add(note(QStringLiteral("Showing ") + QString::number(ids.size()) + QStringLiteral(" of ") +
                               QString::number(n) + QStringLiteral(" sources."),
                           w));
  } else {
    ins_stack_->add(note(QStringLiteral("This ") + kind + QStringLiteral(" is unavailable. Its evidence may have been removed or excluded."), w));
    // A retry goes back through open_correction_memory, which starts a new generation and token.
    ins_stack_->add(button(QStringLiteral("Try again"), InkButton::Tone::quiet, [this, kind, id] { open_correction_memory(kind, id); }));
  }
  ins_stack_->layout_and_scroll_to_top();
}

}  // namespace vesk_app::ask
