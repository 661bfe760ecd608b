// Asking a question of the memory: the gates read before and after planning, the plan, the
// evidence prepared under the privacy rules, the hosted answer and the reply built from it. The
// planner and the answerer are called with no lock held.
#include <cassert>

#include <fmt/format.h>

#include "socket/ask/answer_sources.h"
#include "socket/ask/ask_outcomes.h"
#include "socket/ask/evidence.h"
#include "socket/socket_answerer.h"
#include "vesk_answer/hosted/hosted.h"
#include "vesk_daemon/answerer.h"
#include "vesk_daemon/clock.h"
#include "vesk_daemon/status_line.h"
#include "vesk_daemon/tiers.h"
#include "vesk_proto/replies_ask.h"

namespace vesk_daemon::socket {
namespace {

using ask::AskReply;
namespace failure = vesk_server::proto::ask_failure;

constexpr std::string_view kAnswerSwitch = "answer.enabled";
constexpr std::string_view kStoreUnavailable = "store unavailable";

Response failed(const vesk_server::proto::AskFailure& why) { return Response(AskReply::failed(why)); }

}  // namespace

Response SocketAnswerer::ask(Request::Ask request) {
  const std::string& question = request.question;

  // The gates first, so that a held question never reaches the planner. A poisoned lock plans
  // nothing; the second reading below answers it.
  std::unique_ptr<vesk_answer::hosted::Hosted> planner;
  if (auto store = serving_store.lock(); store && !tier_held(**store, kAnswerSwitch)) {
    planner = managed_answerer(**store);
  }
  std::optional<vesk_answer::planner::Plan> plan;
  if (planner) {
    auto planned = planner->plan(question);
    if (!planned) return failed(failure::kPlanningFailed);
    plan = std::move(*planned);
    planner.reset();
  }

  const std::int64_t now = now_ms();
  ask::Evidence evidence;
  {
    auto store = serving_store.lock();
    if (!store) return Response::error(std::string(kStoreUnavailable));
    // The second reading of the gates decides.
    if (const auto held = tier_held(**store, kAnswerSwitch)) {
      return failed(*held == kHeldSetupNotFinished ? failure::kSetupRequired : failure::kAnswerDisabled);
    }
    if (!plan) return failed(failure::kServiceNotReady);
    auto gathered = ask::gather(**store, *shared, *plan, question, now);
    if (auto* reply = std::get_if<Response>(&gathered)) return std::move(*reply);
    evidence = std::move(std::get<ask::Evidence>(gathered));
  }
  assert(!evidence.prepared.snippets.empty());
  const std::uint64_t snippets = evidence.prepared.snippets.size();
  const std::uint64_t blocked = evidence.prepared.withheld;

  vesk_answer::Ask outgoing{question, evidence.prepared.snippets, std::move(evidence.captured_at_ms),
                            std::move(evidence.corrections)};
  // Made anew for every question, so that a changed credential counts at the next one.
  std::unique_ptr<vesk_answer::hosted::Hosted> hosted;
  if (auto store = serving_store.lock()) hosted = managed_answerer(**store);
  const auto answerer = answerer_or_unconfigured(std::move(hosted));
  auto answer = answerer->answer(outgoing);
  if (!answer) return Response(ask::failed_answer(answer.error(), blocked, snippets));

  if (answer->miscited_citations > 0) {
    write_stderr_locked(fmt::format(
        "[veskd] answers: MIS-CITED \u2014 {} citation(s) named a snippet that was not sent, and {} claim(s) had "
        "nothing else to stand on and were dropped\n",
        answer->miscited_citations, answer->dropped_claims));
  }
  auto store = serving_store.lock();
  if (!store) return Response::error(std::string(kStoreUnavailable));
  auto lists = answer_lists(**store, *answer, evidence.prepared.snippet_frames, question);
  AskReply reply;
  reply.answer = std::move(answer->text);
  reply.claims = std::move(lists.claims);
  reply.sources = std::move(lists.sources);
  reply.evidence = std::move(lists.evidence);
  reply.snippets_sent = snippets;
  reply.snippets_blocked = blocked;
  reply.redacted_spans = answer->outbound.redactions;
  return Response(std::move(reply));
}

}  // namespace vesk_daemon::socket
