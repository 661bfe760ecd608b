// Review, correction and graph-edit writes: what the user says about interjections, merges,
// relations, claims and names, kept in the main database with the ranking cache in step.
#include "vesk_daemon/writes/review_writes.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "vesk_answer/hosted/claim_fingerprint.h"
#include "vesk_daemon/claim_redaction.h"
#include "vesk_daemon/daemon.h"
#include "vesk_graph/serve.h"
#include "vesk_store/feedback/claim_feedback.h"
#include "vesk_store/knowledge/label_match.h"
#include "vesk_store/merges/merge_outcome.h"
#include "vesk_store/merges/proposal.h"
#include "vesk_store/merges/rename_outcome.h"
#include "vesk_store/relations/related_edge.h"
#include "writes/failed_reply.h"
#include "writes/review/dedupe_pairs.h"
#include "writes/review/merged_in_cache.h"

namespace vesk_daemon::writes {
namespace {

using vesk_store::knowledge::MergeOutcome;
using vesk_store::knowledge::RenameOutcome;
using vesk_types::NodeId;

// The only outcome texts an interjection outcome may carry; any other text is refused before the
// store is touched.
constexpr std::array<std::string_view, 4> kOutcomes = {"shown", "opened", "dismissed", "held_back"};
// Stance texts accepted when a stance is given; a request with no stance passes the check and
// reaches the store as none.
constexpr std::array<std::string_view, 2> kStances = {"muted", "encouraged"};

// Exact, case-sensitive linear search, so "Opened" or "shown " is not one of the accepted texts.
template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& accepted, std::string_view text) {
  return std::find(accepted.begin(), accepted.end(), text) != accepted.end();
}

// The sources of a renamed node that the privacy rules let through, and whether more were there
// than examined; nothing when they cannot be read.
constexpr std::uint64_t kRenameSourceLimit = 64;
// Reads the current privacy rules snapshot and filters the node's sources through them, examining
// at most kRenameSourceLimit (64). An unavailable rules holder or a failed filter yields {0,
// false}, so the rename reply reports no sources instead of failing a rename that already
// succeeded.
std::pair<std::uint64_t, bool> servable_sources(Daemon& daemon, NodeId node) {
  const auto rules = rules_within(*daemon.shared);
  if (!rules) return {0, false};
  auto filtered = vesk_graph::serve::filter_sources(daemon.store, **rules, node, kRenameSourceLimit);
  if (!filtered) return {0, false};
  return {filtered->sources.size(), filtered->sources_truncated};
}

// Proposals read for one de-duplication pass at most.
constexpr std::uint64_t kDedupeProposals = 1000;

}  // namespace

// The passed write time is ignored: the outcome is stamped with the daemon's wall clock as read
// here.
Response run(Daemon& daemon, write_ops::RecordInterjectionOutcome op, std::int64_t) {
  if (!one_of(kOutcomes, op.outcome)) return Response::error("unknown interjection outcome " + op.outcome);
  std::optional<NodeId> node;
  if (op.node_id) node = NodeId{*op.node_id};
  auto recorded = daemon.store.record_interjection_outcome(node, op.item_kind, op.outcome, op.confidence, op.sources,
                                                           daemon.clock.wall_ms());
  if (!recorded) return failed("could not record the outcome", recorded.error());
  return Response::ok();
}

Response run(Daemon& daemon, write_ops::SetInterjectionKindStance op, std::int64_t) {
  if (op.stance && !one_of(kStances, *op.stance)) return Response::error("unknown stance " + *op.stance);
  std::optional<std::string_view> stance;
  if (op.stance) stance = *op.stance;
  if (auto set = daemon.store.set_interjection_kind_stance(op.item_kind, stance, daemon.clock.wall_ms()); !set) {
    return failed("could not set the stance", set.error());
  }
  return Response::ok();
}

Response run(Daemon& daemon, write_ops::ResetInterjectionLearning, std::int64_t) {
  auto removed = daemon.store.reset_interjection_learning();
  if (!removed) return failed("could not reset", removed.error());
  return Response::ok(fmt::format("{} row(s) removed", *removed));
}

// Without a keep id the proposal is rejected, and a false result means it was no longer open. With
// one, each non-merge outcome of accept_merge becomes its own error, and only a real merge touches
// the ranking cache; the reply names the loser, e.g. "merged:42".
Response run(Daemon& daemon, write_ops::JudgeMerge op, std::int64_t now_ms) {
  constexpr std::string_view kDecided = "that proposal has already been decided";
  if (!op.keep) {
    auto rejected = daemon.store.reject_merge(op.proposal_id, now_ms);
    if (!rejected) return failed("could not record that", rejected.error());
    if (!*rejected) return Response::error(std::string(kDecided));
    return Response::ok("kept apart");
  }
  auto outcome = daemon.store.accept_merge(op.proposal_id, NodeId{*op.keep}, now_ms);
  if (!outcome) return failed("could not merge", outcome.error());
  if (outcome->is<MergeOutcome::NotOpen>()) return Response::error(std::string(kDecided));
  if (outcome->is<MergeOutcome::AlreadyRetired>()) {
    return Response::error("one of these was already merged into something else, so this question no longer applies");
  }
  if (outcome->is<MergeOutcome::KeepNotInPair>()) {
    return Response::error("that name is not one of the two in this proposal");
  }
  // Reached only once NotOpen, AlreadyRetired and KeepNotInPair are ruled out; the cache then
  // drops the loser and reloads the survivor.
  const auto& merged = outcome->get<MergeOutcome::Merged>();
  review::merged_in_cache(daemon, merged);
  return Response::ok(fmt::format("merged:{}", merged.loser.value));
}

Response run(Daemon& daemon, write_ops::RejectRelation op, std::int64_t now_ms) {
  auto deleted = daemon.store.reject_edge(op.edge_id, now_ms);
  if (!deleted) return failed("could not remove it", deleted.error());
  if (!*deleted) return Response::error("that relation is already gone");
  return Response::ok("removed");
}

// Redaction runs before the fingerprint, so the fingerprint is taken over exactly the text that is
// stored, not over the text as sent.
Response run(Daemon& daemon, write_ops::CorrectClaim op, std::int64_t now_ms) {
  // Credential-shaped text never reaches the store.
  const std::string claim = redact_claim_for_storage(op.claim_text);
  const std::string fingerprint = vesk_answer::hosted::claim_fingerprint(claim);
  std::vector<vesk_types::FrameId> frames;
  frames.reserve(op.frame_ids.size());
  // Raw ids are wrapped as frame ids as given; no check that the frames exist happens here.
  for (std::int64_t id : op.frame_ids) frames.push_back(vesk_types::FrameId{id});
  auto impact = daemon.store.record_claim_feedback(claim, fingerprint, vesk_server::proto::wire_name(op.judgement),
                                                   frames, now_ms);
  if (!impact) return failed("could not record the correction", impact.error());

  // The store's impact is copied into the reply field by field, with typed frame and node ids
  // turned back into raw integers for the wire.
  Response::ClaimCorrected reply;
  reply.judgement = op.judgement;
  reply.sources = impact->sources;
  reply.memories = impact->memories;
  reply.duplicate = impact->duplicate;
  reply.details_truncated = impact->details_truncated;
  for (auto frame : impact->source_frame_ids) reply.source_frame_ids.push_back(frame.value);
  for (auto node : impact->related_node_ids) reply.related_node_ids.push_back(node.value);
  reply.related_relation_ids = std::move(impact->related_relation_ids);
  return reply;
}

// Each refusal outcome returns before anything else, and Unchanged returns before the cache is
// touched, so the ranking refresh and the counts below run only after an actual rename.
Response run(Daemon& daemon, write_ops::Rename op, std::int64_t now_ms) {
  const NodeId node{op.node_id};
  auto outcome = daemon.store.rename_node(node, op.label, now_ms);
  if (!outcome) return failed("could not rename", outcome.error());
  if (const auto* taken = std::get_if<RenameOutcome::Taken>(&outcome->value())) {
    return Response::error(fmt::format("another entity is already called that (id {})", taken->other.value));
  }
  if (outcome->is<RenameOutcome::NameRetired>()) {
    return Response::error("that name belongs to something that was merged away or resolved, and names are not reused");
  }
  if (outcome->is<RenameOutcome::Unchanged>()) return Response::ok("unchanged");
  if (outcome->is<RenameOutcome::EmptyName>()) return Response::error("a name cannot be empty");
  if (outcome->is<RenameOutcome::Gone>()) return Response::error("that entity is gone");

  // A poisoned ranking lock skips the refresh, and a failed refresh is ignored; the rename stays
  // stored either way.
  if (auto ranking = daemon.shared->ranking.lock()) {
    const std::array renamed{node};
    (void)(*ranking)->refresh_after_forget(daemon.store, renamed);
  }
  // A failed relations read reports zero relations rather than an error, like the source count.
  const auto [sources, truncated] = servable_sources(daemon, node);
  const auto relations = daemon.store.relations_for(node);
  return Response::Renamed{.node_id = op.node_id,
                           .label = std::move(op.label),
                           .sources = sources,
                           .sources_truncated = truncated,
                           .relations = relations ? relations->size() : 0};
}

// Settles up to kDedupeProposals (1000) open proposals by their labels alone. Every settled pair
// is listed in the reply whether or not it is applied; with apply each is merged in turn, a failed
// merge is logged and skipped, Merged counts toward merged, AlreadyRetired toward stale, and any
// other outcome toward neither.
Response run(Daemon& daemon, write_ops::Dedupe op, std::int64_t now_ms) {
  auto proposals = daemon.store.open_proposals(kDedupeProposals);
  if (!proposals) return failed("could not read the queue", proposals.error());
  // Without the labels, nothing is judged ambiguous and no part a misreading.
  auto live = daemon.store.live_file_labels();
  const review::FileLabels files = live ? std::move(*live) : review::FileLabels{};
  std::vector<std::string> labels;
  labels.reserve(files.size());
  for (const auto& [id, label] : files) labels.push_back(label);
  // Segment counts are computed once over every live file label and shared by each proposal's
  // settlement.
  const auto counts = vesk_store::archive::segment_counts(labels);

  Response::Dedupe reply;
  for (const auto& proposal : *proposals) {
    auto pair = review::settle(proposal, files, counts);
    if (!pair) continue;
    reply.pairs.emplace_back(pair->kept_label, pair->other_label, std::string(pair->reason));
    // A dry run stops here: the pair is reported but nothing is merged.
    if (!op.apply) continue;
    auto outcome = daemon.store.accept_merge(proposal.id, pair->keep, now_ms);
    if (!outcome) {
      warn_failed("dedupe: a merge failed", outcome.error().message());
      continue;
    }
    if (const auto* merged = std::get_if<MergeOutcome::Merged>(&outcome->value())) {
      review::merged_in_cache(daemon, *merged);
      ++reply.merged;
    } else if (outcome->is<MergeOutcome::AlreadyRetired>()) {
      ++reply.stale;
    }
  }
  // Proposals read but not settled, e.g. 1000 read and 3 settled leaves 997; proposals beyond the
  // 1000 read are not counted. Each proposal adds at most one pair, and the comparison keeps the
  // unsigned subtraction from wrapping.
  reply.left_for_you = proposals->size() > reply.pairs.size() ? proposals->size() - reply.pairs.size() : 0;
  return reply;
}

}  // namespace vesk_daemon::writes
