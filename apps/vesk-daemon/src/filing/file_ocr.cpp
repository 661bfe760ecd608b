// Filing recognised text: store it, judge the frame again, then its entities into the stores and
// the ranking cache.
#include "vesk_daemon/filing/file_ocr.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "vesk_base/log.h"
#include "vesk_base/try.h"
#include "vesk_daemon/daemon.h"
#include "vesk_daemon/shared_state.h"
#include "vesk_daemon/status_line.h"
#include "vesk_extract/extractor.h"
#include "vesk_store/archive/ocr_state.h"
#include "vesk_store/archive/skip_reason.h"
#include "vesk_store/blocklist/provenance_subject.h"
#include "vesk_store/knowledge/node.h"
#include "vesk_store/redact/outcome.h"
#include "vesk_store/redact/reason.h"
#include "vesk_types/provenance.h"
#include "vesk_types/sighting.h"
#include "vesk_types/time.h"

namespace vesk_daemon {

namespace {

using vesk_store::Result;

// A frame a rule now covers goes with everything derived from it.
Result<void> forget_frame(Daemon& daemon, vesk_types::FrameId frame, std::int64_t captured_at_ms,
                          std::uint8_t reason) {
  const auto outcome =
      VESK_TRY(daemon.store.redact(frame, true, vesk_store::redact::RedactionReason::blocklist_retro, captured_at_ms));
  if (auto ranking = daemon.shared->ranking.lock()) {
    VESK_TRY((*ranking)->refresh_after_forget(daemon.store, outcome.touched_nodes));
  }
  if (const auto known = vesk_store::archive::skip_reason_from_index(reason)) {
    VESK_TRY(daemon.store.bump_skip(*known, vesk_types::time::day_utc(captured_at_ms)));
  }
  ++daemon.frames_forgotten;
  status_line(fmt::format("frame {} forgotten: a rule now matches it", frame.value));
  return {};
}

// The frame's entities as nodes with one sighting each on the frame, and the links between them.
Result<void> file_entities(Daemon& daemon, vesk_types::FrameId frame, std::int64_t captured_at_ms,
                           const vesk_types::Provenance& provenance) {
  const std::vector<std::string> lines = VESK_TRY(daemon.store.frame_text_lines(frame));
  const vesk_extract::Extraction extraction = vesk_extract::AxStructuredExtractor{}.extract(provenance, lines);
  const vesk_types::DedupKey dedup =
      vesk_types::DedupKey::compute(provenance.app_bundle_id, provenance.document_url, captured_at_ms, kSightingBucketMs);

  std::map<std::pair<std::string_view, std::string>, vesk_types::NodeId> nodes;
  for (const auto& candidate : extraction.candidates) {
    const vesk_store::knowledge::NewNode node{
        .node_type = std::string(candidate.node_type),
        .label = candidate.label,
        .display_label = candidate.display,
        .metadata = std::nullopt,
        .ownership = vesk_store::knowledge::Ownership::personal,
        .promotable = false,
    };
    const vesk_types::NodeId id = VESK_TRY(daemon.store.upsert_node(node, captured_at_ms, frame));
    nodes[{candidate.node_type, candidate.label}] = id;
    ++daemon.node_writes;
    const vesk_types::Sighting sighting{
        .target = vesk_types::SightingTarget::node(id),
        .anchor = vesk_types::SightingAnchor::frame(frame),
        .observed_at_ms = captured_at_ms,
        .source_kind = candidate.source,
        .extractor = std::string(kScreenExtractorName),
        .confidence = candidate.confidence,
        .dedup_key = dedup,
    };
    const auto recorded = VESK_TRY(daemon.store.record_sighting(sighting));
    if (!recorded) continue;
    ++daemon.sightings_recorded;
    const auto live = VESK_TRY(daemon.store.live_id(id));
    if (!live) continue;
    if (auto ranking = daemon.shared->ranking.lock()) {
      (*ranking)->record(*live, candidate.node_type, captured_at_ms, (*ranking)->half_life(candidate.node_type),
                         candidate.source);
    }
  }
  if (nodes.empty()) return {};
  for (const auto& relation : extraction.relations) {
    const auto src = nodes.find({relation.src.node_type, relation.src.label});
    const auto dst = nodes.find({relation.dst.node_type, relation.dst.label});
    if (src == nodes.end() || dst == nodes.end()) continue;
    VESK_TRY(daemon.store.upsert_edge(src->second, dst->second, relation.relation, std::nullopt, captured_at_ms));
  }
  return {};
}

// Steps that may fail; the summary line is written by the caller only when they all succeed.
Result<bool> file_result(Daemon& daemon, const OcrDone& done) {
  const auto provenance = VESK_TRY(daemon.store.frame_provenance(done.frame));
  if (!provenance) {
    status_line(fmt::format("frame {} was forgotten while it was being read; its text is discarded", done.frame.value));
    return false;
  }
  if (!done.lines) {
    VESK_TRY(daemon.store.set_ocr_state(done.frame, vesk_store::archive::OcrState::failed));
    vesk_base::log::warn("OCR failed for a frame", {{"frame", std::to_string(done.frame.value)}});
  } else if (done.lines->empty()) {
    VESK_TRY(daemon.store.set_ocr_state(done.frame, vesk_store::archive::OcrState::done));
  } else {
    const std::size_t withheld =
        VESK_TRY(daemon.store.insert_frame_text(done.frame, *done.lines, kRecognizerName, done.captured_at_ms));
    if (withheld > 0) status_line(fmt::format("{} line(s) suppressed: credential-shaped", withheld));
  }

  const auto stored = VESK_TRY(daemon.store.frame_provenance(done.frame));
  if (!stored) return true;
  auto rules = rules_within(*daemon.shared);
  // Rules that cannot be read cannot clear the frame: it is kept unlinked until they can.
  if (!rules) return true;
  if (const std::uint8_t decided = (**rules).decide(vesk_store::blocklist::provenance_subject(*stored)); decided != vesk_store::archive::skip_allowed) {
    VESK_TRY(forget_frame(daemon, done.frame, done.captured_at_ms, decided));
    return true;
  }
  VESK_TRY(file_entities(daemon, done.frame, done.captured_at_ms, *stored));
  return true;
}

}  // namespace

void apply_ocr(Daemon& daemon, OcrDone done) {
  daemon.serve_writes();
  auto filed = file_result(daemon, done);
  if (!filed) {
    status_line(fmt::format("frame {} could not be filed: {}", done.frame.value, filed.error().message()));
    return;
  }
  if (!*filed) return;
  const std::int64_t after = std::max<std::int64_t>(daemon.clock.wall_ms() - done.captured_at_ms, 0);
  status_line(fmt::format("frame {} {} line(s) — queued {} ms, read {} ms, filed {} ms after capture", done.frame.value,
                          done.lines ? done.lines->size() : 0, done.queued_ms, done.read_ms, after));
}

bool collect_ocr(Daemon& daemon, vesk_base::channel::Receiver<OcrDone>& results) {
  std::vector<OcrDone> taken;
  while (auto done = results.try_recv()) taken.push_back(std::move(*done));
  daemon.ocr_pending -= std::min<std::uint64_t>(daemon.ocr_pending, taken.size());
  for (auto& done : taken) apply_ocr(daemon, std::move(done));
  return daemon.ocr_pending != 0;
}

}  // namespace vesk_daemon
