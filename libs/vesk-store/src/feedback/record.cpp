// Recording a claim correction: deduplicated and superseded by the claim's fingerprint.

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "impact.h"
#include "vesk_base/try.h"
#include "vesk_base/unicode.h"
#include "vesk_store/feedback/claim_feedback.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

namespace {

// The one judgement that may be recorded with no live source; any other judgement needs at least
// one existing frame.
constexpr std::string_view kFactWrong = "fact_wrong";

Error invalid_feedback(std::string_view text) { return error::InvalidFeedback{text}; }

// The given frames that exist, each once, ascending. A frame that cannot be looked up counts as
// gone, like one that was forgotten: the correction then rests on the frames that are left.
std::vector<std::int64_t> live_sources(vesk_sqlite::Connection& conn,
                                       std::span<const vesk_types::FrameId> frame_ids) {
  // Deduplicated with a linear search, then sorted, so the result compares equal to a stored
  // correction's ascending source list; for example, frames 7, 3, 7 give {3, 7}.
  std::vector<std::int64_t> kept;
  for (auto id : frame_ids) {
    if (std::find(kept.begin(), kept.end(), id.value) != kept.end()) continue;
    auto found = conn.exists("SELECT 1 FROM frames WHERE id = ?1", id.value);
    // A lookup error is treated like a missing frame, so the frame is dropped and the call does
    // not fail.
    if (found && *found) kept.push_back(id.value);
  }
  std::sort(kept.begin(), kept.end());
  return kept;
}

// A correction with the same fingerprint that has not been superseded; because its sources are
// ascending, `==` on two lists compares source sets.
struct ActiveCorrection {
  std::int64_t id = 0;
  std::string judgement;
  std::vector<std::int64_t> sources;  // ascending
};

Result<std::vector<ActiveCorrection>> active_corrections(vesk_sqlite::Connection& conn,
                                                        std::string_view fingerprint) {
  using Row = std::tuple<std::int64_t, std::string>;
  auto rows = VESK_TRY(conn.query<Row>(
      "SELECT id, judgement FROM claim_feedback WHERE claim_fingerprint = ?1 AND superseded_at_ms IS NULL",
      fingerprint));
  std::vector<ActiveCorrection> out;
  out.reserve(rows.size());
  for (auto& [id, judgement] : rows) {
    auto sources = VESK_TRY(conn.query<std::int64_t>(
        "SELECT frame_id FROM claim_feedback_sources WHERE feedback_id = ?1 ORDER BY frame_id", id));
    out.push_back(ActiveCorrection{id, std::move(judgement), std::move(sources)});
  }
  return out;
}

}  // namespace

Result<knowledge::ClaimFeedbackImpact> FeedbackWrites::record_claim_feedback(
    std::string_view claim_text, std::string_view fingerprint, std::string_view judgement,
    std::span<const vesk_types::FrameId> source_frame_ids, std::int64_t now_ms) {
  const std::string_view text = vesk_base::unicode::trim(claim_text);
  // Whitespace-only text is rejected, and an empty fingerprint is rejected with the same message.
  if (text.empty() || fingerprint.empty()) return std::unexpected(invalid_feedback("claim text is empty"));

  auto& conn = connection();
  // The lookups, the supersedes and the inserts share one transaction, which is committed only on
  // the duplicate path or after the new row is complete.
  auto tx = VESK_TRY(conn.transaction());

  const auto sources = live_sources(conn, source_frame_ids);
  // A fact_wrong whose frames are all gone is still recorded, with no sources.
  if (judgement != kFactWrong && sources.empty()) {
    return std::unexpected(invalid_feedback("source and stale judgements require a live source"));
  }

  auto active = VESK_TRY(active_corrections(conn, fingerprint));

  for (const auto& existing : active) {
    // Same judgement on the same sources: nothing is written, and the stored correction's impact
    // is returned, marked as a duplicate.
    if (existing.judgement == judgement && existing.sources == sources) {
      auto impact = VESK_TRY(feedback_detail::impact_of(conn, existing.id, /*duplicate=*/true));
      VESK_TRY(tx.commit());
      return impact;
    }
  }

  // The new judgement on the same sources replaces the old one; on other sources both stand.
  for (const auto& existing : active) {
    // For example, an active correction on [3, 7] is superseded by a new one on [3, 7], but one on
    // [5] stays active.
    if (existing.sources != sources) continue;
    VESK_TRY(conn.execute("UPDATE claim_feedback SET superseded_at_ms = ?1 WHERE id = ?2", now_ms, existing.id));
  }

  VESK_TRY(conn.execute(
      "INSERT INTO claim_feedback (claim_text, judgement, created_at_ms, claim_fingerprint, superseded_at_ms) "
      "VALUES (?1, ?2, ?3, ?4, NULL)",
      text, judgement, now_ms, fingerprint));
  // The new row's id; the source rows that follow point to it.
  const std::int64_t id = conn.last_insert_rowid();

  for (auto frame : sources) {
    VESK_TRY(conn.execute("INSERT INTO claim_feedback_sources (feedback_id, frame_id) VALUES (?1, ?2)", id, frame));
  }

  // Taken after the source rows are inserted, so the impact counts them.
  auto impact = VESK_TRY(feedback_detail::impact_of(conn, id, /*duplicate=*/false));
  VESK_TRY(tx.commit());
  return impact;
}

}  // namespace vesk_store::detail
