// Routing a question on its plan and preparing what may leave the machine.
#include "socket/ask/evidence.h"

#include "socket/ask/app_activity.h"
#include "socket/ask/ask_outcomes.h"
#include "socket/ask/corrections.h"
#include "vesk_base/log.h"
#include "vesk_graph/question/prepare.h"
#include "vesk_store/archive/capture_stats.h"
#include "vesk_store/archive/frame_row.h"
#include "vesk_store/feedback/claim_feedback.h"
#include "vesk_store/store.h"

namespace vesk_daemon::socket::ask {
namespace {

using vesk_answer::planner::Tool;
using vesk_server::proto::Response;
using Outcome = std::variant<Evidence, Response>;

Response explained(std::string_view sentence, std::uint64_t blocked = 0) {
  // Blocked defaults to 0, so fixed and empty-result sentences report nothing withheld.
  return Response(AskReply::explained(std::string(sentence), blocked));
}

Outcome app_activity(vesk_store::StoreReader& store, SharedState& shared, const vesk_answer::planner::Plan& plan,
                     std::int64_t now_ms) {
  // Without the rules nothing could be counted under them.
  const auto rules = rules_within(shared);
  if (!rules) return Response::error(std::string(kAppActivityUnreadable));
  // The window runs from plan.hours before now up to now, counted under the current blocklist. A
  // read failure is an error reply, while an empty count list gets kNoAppActivity.
  const auto counts = store.app_snapshot_counts(now_ms - plan.hours * vesk_graph::ask::kHourMs, now_ms, **rules);
  if (!counts) return Response::error(std::string(kAppActivityUnreadable));
  auto sentence = app_activity_answer(*counts, plan.hours);
  if (!sentence) return explained(kNoAppActivity);
  return explained(*sentence);
}

// The prepared evidence of an evidence tool; none when a comparison found no pair.
vesk_store::Result<std::optional<vesk_graph::ask::Prepared>> prepare(vesk_store::StoreReader& store,
                                                                     const vesk_store::blocklist::Blocklist& rules,
                                                                     const vesk_answer::planner::Plan& plan,
                                                                     std::int64_t now_ms) {
  // Since gather handles app_frequency and every fixed-reply tool before calling here, the default
  // branch is reached only by memory.
  switch (plan.tool) {
    case Tool::current_screen:
      return vesk_graph::ask::prepare_current_screen(store, rules, now_ms);
    case Tool::current_and_memory:
      // Only the comparison can succeed with no prepared evidence, which the caller turns into
      // kNoComparablePair.
      return vesk_graph::ask::prepare_comparison(store, rules, plan.query, now_ms, plan.hours);
    default:
      return vesk_graph::ask::prepare_since(store, rules, plan.query, now_ms,
                                            now_ms - plan.hours * vesk_graph::ask::kHourMs);
  }
}

std::vector<std::int64_t> capture_times(vesk_store::StoreReader& store, const vesk_graph::ask::Prepared& prepared) {
  std::vector<std::int64_t> times;
  times.reserve(prepared.snippet_frames.size());
  // There is one time per snippet, in snippet order, so an index into the times matches a snippet
  // position. A failed or missing row gives 0.
  for (const auto frame : prepared.snippet_frames) {
    auto row = store.frame_row(frame);
    times.push_back(row && *row ? (*row)->captured_at_ms : 0);
  }
  return times;
}

}  // namespace

Outcome gather(vesk_store::StoreReader& store, SharedState& shared, const vesk_answer::planner::Plan& plan,
               std::string_view question, std::int64_t now_ms) {
  // The order is counted apps first, then fixed sentences, and only then evidence. Any Response
  // ends the question early, while Evidence goes on to the answerer.
  if (plan.tool == Tool::app_frequency) return app_activity(store, shared, plan, now_ms);
  if (auto sentence = fixed_reply(plan.tool)) return explained(*sentence);

  // The snapshot is dropped as soon as the evidence is prepared; without one nothing may be sent.
  const auto failed = [](const std::string& why) {
    vesk_base::log::warn("snippet preparation failed", {{"error", why}});
    return Response::error(std::string(kPreparationFailed));
  };
  auto rules = rules_within(shared);
  if (!rules) return failed("the privacy rules are unavailable");
  auto prepared = prepare(store, **rules, plan, now_ms);
  rules.reset();
  if (!prepared) return failed(prepared.error().message());
  // Prepared evidence exists but holds no comparable pair.
  if (!*prepared) return explained(kNoComparablePair);
  Evidence evidence{std::move(**prepared), {}, {}};

  // A failed read of the corrections answers without them.
  if (auto stored = store.claim_feedback_for_frames(evidence.prepared.frames)) {
    // Corrections are chosen against the prepared snippets, so they must be selected after
    // preparation.
    evidence.corrections = select_corrections(question, evidence.prepared, *stored);
  }
  evidence.captured_at_ms = capture_times(store, evidence.prepared);

  // Evidence is returned only with at least one snippet, which the caller's assertion relies on.
  // When everything matching was withheld, the blocked count goes with the reply. Otherwise
  // current_screen says there is no recent capture, and the other tools say nothing was found in
  // the period.
  if (evidence.prepared.snippets.empty()) {
    const std::uint64_t blocked = evidence.prepared.withheld;
    if (blocked > 0) return explained(kAllWithheld, blocked);
    return explained(plan.tool == Tool::current_screen ? kNoCurrentScreen : kNothingInPeriod);
  }
  return evidence;
}

}  // namespace vesk_daemon::socket::ask
