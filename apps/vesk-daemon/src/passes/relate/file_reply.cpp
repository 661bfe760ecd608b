// Filing one extraction on the main loop: entities as nodes and lifecycle changes, relations as
// edges with a sighting, the frames' read marks, the ranking cache's entries and the summary line.
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <variant>

#include "vesk_daemon/daemon.h"
#include "vesk_daemon/passes/relate_pass.h"
#include "vesk_daemon/relations/lifecycle.h"
#include "vesk_daemon/relations/placement.h"
#include "vesk_daemon/status_line.h"

namespace vesk_daemon {

namespace {

using vesk_relate::Lifecycle;
using vesk_types::FrameId;
using vesk_types::NodeId;

// The shared state and store one filing works against.
struct Filing {
  Daemon& daemon;
  const RelateReply& reply;
  std::string sent_lower;
  FrameId fallback;
  std::int64_t now_ms;
  RelateCounts counts;

  FrameId frame_of(std::string_view label) const { return reply.batch.frame_of(label).value_or(fallback); }

  std::int64_t time_of(FrameId frame) {
    auto at = daemon.store.frame_captured_at(frame);
    return at && *at ? **at : now_ms;
  }

  // Reloads the nodes' cache entries; a poisoned cache is left alone.
  void restore(std::initializer_list<NodeId> nodes) {
    if (auto ranking = daemon.shared->ranking.lock()) {
      for (NodeId node : nodes) (void)(*ranking)->restore(daemon.store, node);
    }
  }

  // The node the label lands on, creating it when it may be new; none for a refusal, counted.
  std::optional<NodeId> place(std::string_view label, std::string_view type_hint, FrameId frame, double confidence,
                              bool count_refusal) {
    const Placement placed = placement(daemon.store, label, type_hint, sent_lower);
    if (const auto* existing = std::get_if<Placement::Existing>(&placed)) return existing->node;
    if (const auto* fresh = std::get_if<Placement::New>(&placed)) {
      auto node = daemon.store.create_node_from_reading(fresh->node_type, label, frame, reply.extractor_name,
                                                        confidence, now_ms);
      if (node) return *node;
      if (count_refusal) ++counts.paraphrased;
      return std::nullopt;
    }
    if (!count_refusal) return std::nullopt;
    if (std::holds_alternative<Placement::Paraphrased>(placed)) ++counts.paraphrased;
    if (std::holds_alternative<Placement::ParserOwned>(placed)) ++counts.parser_owned;
    if (std::holds_alternative<Placement::TooShort>(placed)) ++counts.too_short;
    if (std::holds_alternative<Placement::Resolved>(placed)) ++counts.named_resolved;
    return std::nullopt;
  }

  void observe(const vesk_relate::Entity& entity, std::string_view outcome, std::optional<NodeId> matched,
               FrameId frame, std::int64_t at_ms) {
    (void)daemon.store.record_lifecycle_observation(entity.label, entity.kind,
                                                    vesk_relate::kLifecycles.text(entity.lifecycle), outcome,
                                                    entity.confidence, matched, frame, at_ms);
  }

  void entity(const vesk_relate::Entity& entity) {
    const FrameId frame = frame_of(entity.label);
    const std::int64_t at_ms = time_of(frame);
    if (entity.lifecycle == Lifecycle::Open) {
      auto node = place(entity.label, entity.kind, frame, entity.confidence, false);
      if (!node) return;
      compile_lifecycle_in(daemon.store, *node, entity, frame, reply.extractor_name, now_ms);
      restore({*node});
      ++counts.entities_written;
      return;
    }
    const bool open_item = entity.kind == "task" || entity.kind == "open_question";
    if (!open_item) {
      observe(entity, "refused_kind", std::nullopt, frame, at_ms);
      if (auto node = daemon.store.node_id_by_label_or_alias(entity.label); node && *node) {
        compile_lifecycle_in(daemon.store, **node, entity, frame, reply.extractor_name, now_ms);
      }
      return;
    }
    const bool resolving = entity.lifecycle == Lifecycle::Resolved;
    auto found = resolving ? daemon.store.node_id_by_label_or_alias(entity.label)
                           : daemon.store.resolved_open_item_id_by_label_or_alias(entity.label);
    if (!found || !*found) {
      observe(entity, "refused_unknown", std::nullopt, frame, at_ms);
      return;
    }
    const NodeId node = **found;
    auto changed = daemon.store.set_open_item_lifecycle(node, resolving ? "resolved" : "reopened", frame, at_ms);
    const bool did_change = changed && *changed;
    observe(entity, did_change ? "exact_changed" : "exact_unchanged", node, frame, at_ms);
    if (!did_change) return;
    compile_lifecycle_in(daemon.store, node, entity, frame, reply.extractor_name, now_ms);
    if (auto ranking = daemon.shared->ranking.lock()) {
      if (resolving) {
        (*ranking)->retire(node);
      } else {
        (void)(*ranking)->restore(daemon.store, node);
      }
    }
    ++counts.entities_written;
  }

  void relation(const vesk_relate::Relation& relation) {
    const FrameId src_frame = frame_of(relation.src);
    const FrameId dst_frame = frame_of(relation.dst);
    const FrameId seen_on = reply.batch.frame_of_pair(relation.src, relation.dst).value_or(fallback);
    // Both ends are placed even when the first is refused.
    auto src = place(relation.src, relation.src_type, src_frame, relation.confidence, true);
    auto dst = place(relation.dst, relation.dst_type, dst_frame, relation.confidence, true);
    if (!src || !dst) return;
    restore({*src, *dst});
    if (*src == *dst) {
      ++counts.degenerate;
      return;
    }
    if (auto rejected = daemon.store.edge_is_rejected(*src, *dst, relation.relation); rejected && *rejected) {
      ++counts.rejected;
      return;
    }
    std::optional<std::string> metadata;
    if (relation.relation_text) {
      nlohmann::json meta = nlohmann::json::object();
      meta["confidence"] = std::isfinite(relation.confidence) ? nlohmann::json(relation.confidence) : nlohmann::json();
      meta["verbatim"] = *relation.relation_text;
      metadata = meta.dump();
    }
    auto written = daemon.store.upsert_edge_with_sighting(*src, *dst, relation.relation,
                                                          metadata ? std::optional<std::string_view>(*metadata)
                                                                   : std::nullopt,
                                                          seen_on, relation.confidence, reply.extractor_name, now_ms);
    if (written) ++counts.relations_written;
  }
};

}  // namespace

void RelatePass::file(Daemon& daemon, RelateReply& reply, std::int64_t now_ms) {
  const auto& [extraction, drops] = *reply.result;
  Filing filing{daemon, reply, reply.batch.sent_text(),
                reply.batch.frames().empty() ? FrameId{} : reply.batch.frames().front(), now_ms, {}};
  for (const auto& entity : extraction.entities) filing.entity(entity);
  for (const auto& relation : extraction.relations) filing.relation(relation);

  (void)daemon.store.mark_frames_read(reply.frames_read, reply.extractor_name, now_ms);

  status_line(relate_summary(reply.frames_read.size(), reply.batch.texts().size(), drops, filing.counts));
  if (drops.relations_malformed > 0) {
    status_line(fmt::format(
        "relations: WRONG SHAPE \u2014 {} of {} object(s) had no src/dst/relation key. The model answered and the "
        "parser could not read it; this is a bug here, not a quiet screen. `veskd relations --once` prints the "
        "reply.",
        drops.relations_malformed, drops.relations_seen));
  }
}

}  // namespace vesk_daemon
