// The filing of one relation reply on the main loop, kept between turns so that a large reply is
// filed a stretch at a time.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "vesk_daemon/daemon.h"
#include "vesk_daemon/passes/relate_pass.h"
#include "vesk_daemon/relations/lifecycle.h"
#include "vesk_daemon/relations/placement.h"

namespace vesk_daemon {

using vesk_relate::Lifecycle;
using vesk_types::FrameId;
using vesk_types::NodeId;

// One extraction being filed, a stretch at a time: what is filed next and what was filed so far.
struct RelateFiling {
  // sent_lower holds the batch's sent text, which placement searches for each label. fallback is
  // the batch's first frame, or a default FrameId when the batch has no frames. It stands in
  // wherever a label can't be tied to a frame.
  RelateFiling(RelateReply owned, std::int64_t now)
      : reply(std::move(owned)),
        sent_lower(reply.batch.sent_text()),
        fallback(reply.batch.frames().empty() ? vesk_types::FrameId{} : reply.batch.frames().front()),
        now_ms(now) {}

  // Files entities, then relations, in reply order until `spent` says the stretch is over; true
  // once everything is filed.
  bool file_some(Daemon& loop, const std::function<bool()>& spent);
  // The frames' read marks and the summary line.
  void finish(Daemon& loop);

  // file_some sets this at the start of each stretch so that the helpers below can reach the store
  // and the shared ranking cache. It is null until the first file_some, so no helper may run
  // before that call.
  Daemon* daemon = nullptr;  // the loop's record during a stretch
  RelateReply reply;
  std::string sent_lower;
  vesk_types::FrameId fallback;
  std::int64_t now_ms;
  // Tallies of each outcome, printed by finish in the summary line.
  RelateCounts counts;
  // Resume points into the extraction's entities and relations. Each is advanced one item at a
  // time, so a stretch can stop between any two items and pick up at the same place.
  std::size_t next_entity = 0;
  std::size_t next_relation = 0;

  // A label the batch can't place on a frame falls back to the batch's first frame.
  FrameId frame_of(std::string_view label) const { return reply.batch.frame_of(label).value_or(fallback); }

  // Uses the frame's capture time when the store can read it and it holds a value. A failed read
  // or an empty value falls back to the reply's now_ms.
  std::int64_t time_of(FrameId frame) {
    auto at = daemon->store.frame_captured_at(frame);
    return at && *at ? **at : now_ms;
  }

  // Reloads the nodes' cache entries; a poisoned cache is left alone.
  void restore(std::initializer_list<NodeId> nodes) {
    // The result of each restore is dropped, so a node whose entry fails to reload does not stop
    // the filing.
    if (auto ranking = daemon->shared->ranking.lock()) {
      for (NodeId node : nodes) (void)(*ranking)->restore(daemon->store, node);
    }
  }

  // The node the label lands on, creating it when it may be new; none for a refusal, counted.
  std::optional<NodeId> place(std::string_view label, std::string_view type_hint, FrameId frame, double confidence,
                              bool count_refusal) {
    // An Existing placement returns the node without creating anything. Only a New placement
    // creates a node, carrying the reading's frame, extractor and confidence.
    const Placement placed = placement(daemon->store, label, type_hint, sent_lower);
    if (const auto* existing = std::get_if<Placement::Existing>(&placed)) return existing->node;
    if (const auto* fresh = std::get_if<Placement::New>(&placed)) {
      auto node = daemon->store.create_node_from_reading(fresh->node_type, label, frame, reply.extractor_name,
                                                        confidence, now_ms);
      // When counting refusals, a failed creation is tallied as paraphrased, the same tally as a
      // label not found in the sent text.
      if (node) return *node;
      if (count_refusal) ++counts.paraphrased;
      return std::nullopt;
    }
    // Entities pass false here, so only the ends of relations feed the refusal tallies.
    if (!count_refusal) return std::nullopt;
    if (std::holds_alternative<Placement::Paraphrased>(placed)) ++counts.paraphrased;
    if (std::holds_alternative<Placement::ParserOwned>(placed)) ++counts.parser_owned;
    if (std::holds_alternative<Placement::TooShort>(placed)) ++counts.too_short;
    if (std::holds_alternative<Placement::Resolved>(placed)) ++counts.named_resolved;
    return std::nullopt;
  }

  // Records the entity's label, kind, lifecycle text, outcome and matched node, if any. The
  // store's result is dropped.
  void observe(const vesk_relate::Entity& entity, std::string_view outcome, std::optional<NodeId> matched,
               FrameId frame, std::int64_t at_ms) {
    (void)daemon->store.record_lifecycle_observation(entity.label, entity.kind,
                                                    vesk_relate::kLifecycles.text(entity.lifecycle), outcome,
                                                    entity.confidence, matched, frame, at_ms);
  }

  void entity(const vesk_relate::Entity& entity) {
    const FrameId frame = frame_of(entity.label);
    const std::int64_t at_ms = time_of(frame);
    // Only Open entities are placed, and so only they can create nodes. Resolved and reopened
    // readings act on nodes already in the store.
    if (entity.lifecycle == Lifecycle::Open) {
      auto node = place(entity.label, entity.kind, frame, entity.confidence, false);
      if (!node) return;
      compile_lifecycle_in(daemon->store, *node, entity, frame, reply.extractor_name, now_ms);
      restore({*node});
      ++counts.entities_written;
      return;
    }
    // Only tasks and open questions have a lifecycle the store changes. Any other kind with a
    // non-Open reading is recorded as refused, yet it is still compiled into semantic state when
    // its label already names a node.
    const bool open_item = entity.kind == "task" || entity.kind == "open_question";
    if (!open_item) {
      observe(entity, "refused_kind", std::nullopt, frame, at_ms);
      if (auto node = daemon->store.node_id_by_label_or_alias(entity.label); node && *node) {
        compile_lifecycle_in(daemon->store, **node, entity, frame, reply.extractor_name, now_ms);
      }
      return;
    }
    const bool resolving = entity.lifecycle == Lifecycle::Resolved;
    // Resolving looks up any node by label or alias. Reopening looks only among resolved open
    // items, so a reopen of an item that isn't resolved is recorded as refused_unknown.
    auto found = resolving ? daemon->store.node_id_by_label_or_alias(entity.label)
                           : daemon->store.resolved_open_item_id_by_label_or_alias(entity.label);
    if (!found || !*found) {
      observe(entity, "refused_unknown", std::nullopt, frame, at_ms);
      return;
    }
    const NodeId node = **found;
    // did_change is false both when the store call fails and when it reports no change. Either
    // case is recorded as exact_unchanged and returns before the compile, the cache update and the
    // count.
    auto changed = daemon->store.set_open_item_lifecycle(node, resolving ? "resolved" : "reopened", frame, at_ms);
    const bool did_change = changed && *changed;
    observe(entity, did_change ? "exact_changed" : "exact_unchanged", node, frame, at_ms);
    if (!did_change) return;
    compile_lifecycle_in(daemon->store, node, entity, frame, reply.extractor_name, now_ms);
    // A resolved item is retired from the ranking cache, and a reopened one is reloaded into it.
    if (auto ranking = daemon->shared->ranking.lock()) {
      if (resolving) {
        (*ranking)->retire(node);
      } else {
        (void)(*ranking)->restore(daemon->store, node);
      }
    }
    ++counts.entities_written;
  }

  void relation(const vesk_relate::Relation& relation) {
    // Each end takes the frame where its own label appears. The sighting uses the frame where both
    // labels appear together, and falls back to the batch's first frame when there is none.
    const FrameId src_frame = frame_of(relation.src);
    const FrameId dst_frame = frame_of(relation.dst);
    const FrameId seen_on = reply.batch.frame_of_pair(relation.src, relation.dst).value_or(fallback);
    // Both ends are placed even when the first is refused.
    auto src = place(relation.src, relation.src_type, src_frame, relation.confidence, true);
    auto dst = place(relation.dst, relation.dst_type, dst_frame, relation.confidence, true);
    // A refused end was already tallied inside place.
    if (!src || !dst) return;
    // Both ends are reloaded before the self-loop and rejection checks, so a relation dropped
    // below still refreshes the nodes that place may have created.
    restore({*src, *dst});
    // Both labels landed on the same node, for example a label and one of its aliases.
    if (*src == *dst) {
      ++counts.degenerate;
      return;
    }
    // A failed rejection lookup counts as not rejected, and the edge is written.
    if (auto rejected = daemon->store.edge_is_rejected(*src, *dst, relation.relation); rejected && *rejected) {
      ++counts.rejected;
      return;
    }
    std::optional<std::string> metadata;
    if (relation.relation_text) {
      nlohmann::json meta = nlohmann::json::object();
      // A non-finite confidence is written as JSON null, because JSON has no NaN or infinity.
      meta["confidence"] = std::isfinite(relation.confidence) ? nlohmann::json(relation.confidence) : nlohmann::json();
      meta["verbatim"] = *relation.relation_text;
      metadata = meta.dump();
    }
    auto written = daemon->store.upsert_edge_with_sighting(*src, *dst, relation.relation,
                                                          metadata ? std::optional<std::string_view>(*metadata)
                                                                   : std::nullopt,
                                                          seen_on, relation.confidence, reply.extractor_name, now_ms);
    // A failed upsert is simply left out of relations_written.
    if (written) ++counts.relations_written;
  }
};

}  // namespace vesk_daemon
