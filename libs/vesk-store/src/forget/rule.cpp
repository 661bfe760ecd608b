// Forget by rule: every frame a privacy rule covers.

#include <cstdint>
#include <vector>

#include <fmt/format.h>

#include "forget/forget_frames.h"
#include "forget/tally.h"
#include "vesk_base/try.h"
#include "vesk_store/forget/counts.h"
#include "vesk_store/redact/rule_scope.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

using forget::ForgetRuleCounts;
using vesk_types::FrameId;

// The frames are found by the same lookup that forget_rule uses, so the preview and the removal
// cover the same frames.
Result<ForgetRuleCounts> ForgetReads::forget_rule_preview(const redact::RuleScope& rule) {
  auto frames = VESK_TRY(self().frames_of_rule(rule));
  ForgetRuleCounts c;
  if (frames.empty()) return c;

  // A rule covers only frames, so there are no messages here.
  VESK_TRY(forget::detail::fill_preview(connection(), forget::detail::going_of(frames, {}), frames.size(), c));
  return c;
}

Result<ForgetRuleCounts> ForgetWrites::forget_rule(const redact::RuleScope& rule, std::int64_t now_ms) {
  auto& conn = connection();
  auto frames = VESK_TRY(self().frames_of_rule(rule));
  ForgetRuleCounts c;
  if (frames.empty()) return c;

  const auto going = forget::detail::going_of(frames, {});
  // Counted before any frame is redacted, while the sightings being removed still exist.
  auto t = VESK_TRY(forget::detail::tally(conn, going));

  VESK_TRY(forget::detail::forget_frames(self(), frames, now_ms, c));
  c.sightings = t.sightings;
  // Touched nodes minus the ones deleted, floored at zero: for example, 4 touched and 1 deleted
  // give 3 kept.
  c.nodes_kept = forget::detail::minus_floor_zero(t.touched, c.nodes_deleted);
  c.kept_sightings_lost = t.kept_sightings_lost;
  return c;
}

}  // namespace vesk_store::detail
