// Forget by rule: every frame a privacy rule covers.

#include <cstdint>
#include <vector>

#include <fmt/format.h>

#include "forget/tally.h"
#include "vesk_base/try.h"
#include "vesk_store/forget/counts.h"
#include "vesk_store/redact/outcome.h"
#include "vesk_store/redact/reason.h"
#include "vesk_store/redact/rule_scope.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

using forget::ForgetRuleCounts;
using vesk_types::FrameId;

Result<ForgetRuleCounts> ForgetReads::forget_rule_preview(const redact::RuleScope& rule) {
  auto& conn = connection();
  auto frames = VESK_TRY(self().frames_of_rule(rule));
  ForgetRuleCounts c;
  if (frames.empty()) return c;

  const auto going = forget::detail::going_of(frames, {});
  auto t = VESK_TRY(forget::detail::tally(conn, going));
  auto footprint = VESK_TRY(forget::detail::frame_footprint(conn, going));

  c.frames = frames.size();
  c.text_lines = footprint.text_lines;
  c.sightings = t.sightings;
  c.bytes_freed = static_cast<std::int64_t>(footprint.image_bytes);
  c.nodes_deleted = t.nodes_deleted;
  c.nodes_kept = forget::detail::minus_floor_zero(t.touched, t.nodes_deleted);
  c.kept_sightings_lost = t.kept_sightings_lost;
  return c;
}

Result<ForgetRuleCounts> ForgetWrites::forget_rule(const redact::RuleScope& rule, std::int64_t now_ms) {
  auto& conn = connection();
  auto frames = VESK_TRY(self().frames_of_rule(rule));
  ForgetRuleCounts c;
  if (frames.empty()) return c;

  const auto going = forget::detail::going_of(frames, {});
  auto t = VESK_TRY(forget::detail::tally(conn, going));

  // One transaction per frame keeps the writer from holding one across thousands of frames.
  for (FrameId frame : frames) {
    auto out = VESK_TRY(self().redact(frame, true, redact::RedactionReason::user, now_ms));
    c.frames += out.frames;
    c.text_lines += out.text_lines;
    c.nodes_deleted += out.nodes_deleted;
    c.bytes_freed += static_cast<std::int64_t>(out.bytes_freed);
  }
  c.sightings = t.sightings;
  c.nodes_kept = forget::detail::minus_floor_zero(t.touched, c.nodes_deleted);
  c.kept_sightings_lost = t.kept_sightings_lost;
  return c;
}

}  // namespace vesk_store::detail
