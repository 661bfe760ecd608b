// The correction chooser of one claim.
#include "vesk_app/ask/claim_correction_view.h"

#include <QHBoxLayout>
#include <algorithm>
#include <cassert>
#include <functional>

#include "vesk_app/ask/ask_style.h"
#include "vesk_app/ask/stack_column.h"
#include "vesk_app/ink_widgets.h"

namespace vesk_app::ask {
namespace {

// Passes when no adjacent pair has a ≥ b, so the list is strictly ascending with no duplicates,
// and the first id is at least 1, which makes every id positive. An empty list passes. Only the
// assert uses it.
[[maybe_unused]] bool ascending_positive(const std::vector<std::int64_t>& ids) {
  return std::ranges::adjacent_find(ids, std::greater_equal<>()) == ids.end() && (ids.empty() || ids.front() >= 1);
}

// Drops ids below 1, then sorts and removes duplicates: {3, 0, 3, 1} becomes {1, 3}, which passes
// ascending_positive.
std::vector<std::int64_t> positive_sorted(std::vector<std::int64_t> ids) {
  std::erase_if(ids, [](std::int64_t id) { return id < 1; });
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

}  // namespace

// Keeps alternatives that have non-empty text and quote and a positive frame. Readings are
// returned only when exactly two were given, both were kept, and their texts differ; otherwise the
// list is empty, so the chooser never shows a single reading.
std::vector<ClaimCorrectionView::Interpretation> ClaimCorrectionView::Interpretation::parse(
    const std::vector<const Reply*>& alternatives) {
  std::vector<Interpretation> kept;
  for (const Reply* a : alternatives) {
    auto text = string_member(*a, "text");
    auto quote = string_member(*a, "quote");
    auto frame = int_member(*a, "frame_id");
    if (!text || text->empty() || !quote || quote->empty() || !frame || *frame < 1) continue;
    kept.push_back({QString::fromStdString(*text), QString::fromStdString(*quote), *frame});
  }
  if (alternatives.size() != 2 || kept.size() != 2 || kept[0].text == kept[1].text) return {};
  return kept;
}

// Evidence exists only for a claim_corrected reply that carries source_frame_ids. Missing node or
// relation lists become empty, and truncated defaults to false.
std::optional<ClaimCorrectionView::Evidence> ClaimCorrectionView::Evidence::of(const std::optional<Reply>& reply) {
  if (!reply || string_member(*reply, "kind") != "claim_corrected") return std::nullopt;
  auto frames = int_list(*reply, "source_frame_ids");
  if (!frames) return std::nullopt;
  Evidence e;
  e.frames = positive_sorted(std::move(*frames));
  e.nodes = positive_sorted(int_list(*reply, "related_node_ids").value_or(std::vector<std::int64_t>{}));
  e.relations = positive_sorted(int_list(*reply, "related_relation_ids").value_or(std::vector<std::int64_t>{}));
  e.truncated = bool_member(*reply, "details_truncated").value_or(false);
  return e;
}

// Builds a receipt such as "Corrected · <sources> · 3 related memories", or "Already corrected …"
// for a duplicate. Missing counts read as 0, and memories use "memory" only when the count is
// exactly 1.
ClaimCorrectionView::State ClaimCorrectionView::result(const std::optional<Reply>& reply) {
  if (!reply || string_member(*reply, "kind") != "claim_corrected") return State::failed();
  const std::int64_t sources = int_member(*reply, "sources").value_or(0);
  const std::int64_t memories = int_member(*reply, "memories").value_or(0);
  QString receipt = bool_member(*reply, "duplicate").value_or(false) ? QStringLiteral("Already corrected")
                                                                      : QStringLiteral("Corrected");
  receipt += QStringLiteral(" \u00B7 ") + plural(sources, QStringLiteral("source"));
  receipt += QStringLiteral(" \u00B7 ") + QString::number(memories) + QStringLiteral(" related memor") +
             (memories == 1 ? QStringLiteral("y") : QStringLiteral("ies"));
  return State::saved(receipt);
}

// The view renders once during construction, so it has content before any setter is called.
ClaimCorrectionView::ClaimCorrectionView(int width, std::int64_t source_count)
    : layout_(new QVBoxLayout(this)), text_width_(width), source_count_(source_count) {
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(8);
  layout_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  setFixedWidth(width);
  render();
}

void ClaimCorrectionView::set_interpretations(std::vector<Interpretation> readings) {
  interpretations_ = std::move(readings);
  render();
}

// The assert expects evidence already normalised, as positive_sorted produces it in Evidence::of.
void ClaimCorrectionView::set_evidence(std::optional<Evidence> evidence) {
  assert(!evidence || (ascending_positive(evidence->frames) && ascending_positive(evidence->nodes) &&
                       ascending_positive(evidence->relations)));
  evidence_ = std::move(evidence);
  render();
}

void ClaimCorrectionView::set_state(State state) {
  // A failure opens the chooser at once; a receipt starts with its links hidden.
  if (state.kind == State::Kind::failed) expanded_ = true;
  if (state.kind == State::Kind::saved) expanded_ = false;
  state_ = std::move(state);
  render();
}

// Returns false when there is nothing to collapse or a save is pending, so the caller can tell
// whether this view used up the request.
bool ClaimCorrectionView::collapse() {
  if (!expanded_ || state_.kind == State::Kind::saving) return false;
  expanded_ = false;
  render();
  return true;
}

void ClaimCorrectionView::toggle() {
  expanded_ = !expanded_;
  render();
}

// Labels wrap at the view's text width; secondary labels use the text2 colour.
void ClaimCorrectionView::add_label(const QString& text, bool secondary) {
  layout_->addWidget(wrapping(text, 12, secondary ? Ink::Colour::text2 : Ink::Colour::text, text_width_), 0,
                     Qt::AlignLeft);
}

// A rebuilt view deletes its old buttons later, so an action may re-render under its own button.
void ClaimCorrectionView::add_button(QLayout* into, const QString& title, std::function<void()> action) {
  auto* b = InkButton::make(title, InkButton::Tone::quiet);
  b->setFocusPolicy(Qt::NoFocus);
  QObject::connect(b, &QPushButton::clicked, this, std::move(action));
  // Box layouts get left alignment; any other layout gets a plain add.
  if (auto* box = qobject_cast<QBoxLayout*>(into)) box->addWidget(b, 0, Qt::AlignLeft);
  else into->addWidget(b);
}

// The whole view is rebuilt from state_, interpretations_, evidence_ and expanded_ on every call.
// The saving state is handled first, then saved, and anything else falls through to the chooser.
void ClaimCorrectionView::render() {
  empty_layout(layout_);
  using K = State::Kind;
  // While saving only a note is shown, with no buttons, so no second choice can be made.
  if (state_.kind == K::saving) {
    add_label(QStringLiteral("Saving correction\u2026"), true);
    return;
  }
  if (state_.kind == K::saved) {
    add_label(state_.receipt, false);
    if (!interpretations_.empty())
      add_label(QStringLiteral("Rejecting one interpretation does not confirm the other."), true);
    add_label(QStringLiteral("Related memories share this evidence; they were not rewritten."), true);
    // No evidence at all and evidence with every list empty lead to different notes.
    if (!evidence_) {
      add_label(QStringLiteral("Evidence links are unavailable from this version of the service."), true);
      return;
    }
    if (evidence_->frames.empty() && evidence_->nodes.empty() && evidence_->relations.empty()) {
      add_label(QStringLiteral("No source evidence is linked to this correction."), true);
      return;
    }
    // In the saved state, expanded_ controls the evidence list, and set_state(saved) has already
    // collapsed it.
    add_button(layout_, expanded_ ? QStringLiteral("Hide correction evidence") : QStringLiteral("Inspect correction evidence"),
               [this] { toggle(); });
    if (!expanded_) return;
    int i = 1;
    for (std::int64_t frame : evidence_->frames)
      add_button(layout_, QStringLiteral("Open source ") + QString::number(i++), [this, frame] {
        // Each action checks the id is still in the current evidence, because evidence_ may be
        // replaced after this button is made.
        if (on_inspect_source && evidence_ && std::ranges::count(evidence_->frames, frame)) on_inspect_source(frame);
      });
    i = 1;
    for (std::int64_t node : evidence_->nodes)
      add_button(layout_, QStringLiteral("Inspect entity ") + QString::number(i++), [this, node] {
        if (on_inspect_memory && evidence_ && std::ranges::count(evidence_->nodes, node))
          on_inspect_memory(QStringLiteral("entity"), node);
      });
    i = 1;
    for (std::int64_t relation : evidence_->relations)
      add_button(layout_, QStringLiteral("Inspect relationship ") + QString::number(i++), [this, relation] {
        if (on_inspect_memory && evidence_ && std::ranges::count(evidence_->relations, relation))
          on_inspect_memory(QStringLiteral("relationship"), relation);
      });
    if (evidence_->truncated) add_label(QStringLiteral("This receipt includes a limited set of evidence links."), true);
    return;
  }
  // The chooser: ready or failed.
  if (interpretations_.size() == 2) {
    add_label(QStringLiteral("I may have misread this. Which interpretation is wrong?"), false);
    add_label(QStringLiteral("These are model-proposed interpretations. Check the quoted evidence before judging."), true);
    for (std::size_t i = 0; i < interpretations_.size(); ++i) {
      const Interpretation& reading = interpretations_[i];
      add_label(QString::number(i + 1) + QStringLiteral(". ") + reading.text, false);
      add_label(QStringLiteral("\u201C") + reading.quote + QStringLiteral("\u201D"), true);
      auto* h = new QHBoxLayout();
      h->setSpacing(8);
      add_button(h, QStringLiteral("Mark interpretation ") + QString::number(i + 1) + QStringLiteral(" wrong"), [this, i] {
        // The index is checked against the current readings, which may have changed since the
        // button was built.
        if (on_reject_interpretation && i < interpretations_.size()) on_reject_interpretation(interpretations_[i]);
      });
      add_button(h, QStringLiteral("Inspect source"), [this, i] {
        if (on_inspect_source && i < interpretations_.size()) on_inspect_source(interpretations_[i].frame);
      });
      h->addStretch();
      layout_->addLayout(h);
    }
    // set_state(failed) expands the view, so this retry note usually appears alongside the failure
    // note added below.
    if (state_.kind == K::failed)
      add_label(QStringLiteral("The correction was not confirmed. Choose again to retry."), true);
  }
  auto* h = new QHBoxLayout();
  h->setSpacing(8);
  auto* count = wrapping(QString::number(source_count_) + QStringLiteral(" source") +
                             (source_count_ == 1 ? QString() : QStringLiteral("s")),
                         12, Ink::Colour::text2, 0);
  h->addWidget(count);
  // The same button opens the chooser and cancels it.
  add_button(h, expanded_ ? QStringLiteral("Cancel correction") : QStringLiteral("Where is this wrong?"),
             [this] { toggle(); });
  h->addStretch();
  layout_->addLayout(h);
  if (!expanded_) return;
  if (state_.kind == K::failed) add_label(QStringLiteral("Vesk could not confirm the correction. Choose again to retry."), true);
  else add_label(QStringLiteral("I may have got this sentence wrong. What needs correcting?"), false);
  // The two arrays are indexed in step: on_choose receives the judgement key while the button
  // shows the matching title.
  static const char* const kJudgements[] = {"fact_wrong", "source_unsupported", "stale"};
  static const char* const kTitles[] = {"The fact is wrong", "The source does not support it", "This is outdated"};
  for (int tag = 0; tag < 3; ++tag)
    add_button(layout_, QString::fromUtf8(kTitles[tag]), [this, tag] {
      if (on_choose) on_choose(QString::fromUtf8(kJudgements[tag]));
    });
}

}  // namespace vesk_app::ask
