// The corrections that bear on a retrieval, for the answerer.

#include <charconv>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "vesk_base/try.h"
#include "vesk_store/feedback/claim_feedback.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

namespace {

constexpr int kMaxCorrections = 50;

// "?1, ?2, ..., ?n": the frames are bound as parameters, and both membership tests use the same
// numbered ones.
std::string placeholders(std::size_t n) {
  std::string out;
  for (std::size_t i = 1; i <= n; ++i) {
    if (i != 1) out += ", ";
    fmt::format_to(std::back_inserter(out), "?{}", i);
  }
  return out;
}

// The comma-separated source ids; a piece that is not an integer is skipped.
std::vector<vesk_types::FrameId> parse_ids(std::string_view list) {
  std::vector<vesk_types::FrameId> out;
  while (!list.empty()) {
    const auto comma = list.find(',');
    const std::string_view piece = list.substr(0, comma);
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (ec == std::errc{} && end == piece.data() + piece.size() && !piece.empty()) {
      out.push_back(vesk_types::FrameId{value});
    }
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return out;
}

}  // namespace

Result<std::vector<knowledge::ClaimFeedback>> FeedbackReads::claim_feedback_for_frames(
    std::span<const vesk_types::FrameId> frame_ids) {
  // A source is relevant when it is one of the frames, or shows a recognised line that one of
  // them also shows: the same text on another screen is the same source.
  std::string relevant = "0";
  if (!frame_ids.empty()) {
    const std::string given = placeholders(frame_ids.size());
    relevant = fmt::format(
        "EXISTS (SELECT 1 FROM claim_feedback_sources AS s WHERE s.feedback_id = f.id AND "
        "(s.frame_id IN ({0}) OR EXISTS (SELECT 1 FROM frame_text AS a JOIN frame_text AS b ON b.text_id = a.text_id "
        "WHERE a.frame_id = s.frame_id AND b.frame_id IN ({0}))))",
        given);
  }
  const std::string sql = fmt::format(
      "SELECT f.id, f.claim_text, f.judgement, f.created_at_ms, "
      "(SELECT group_concat(frame_id, ',') FROM "
      "  (SELECT frame_id FROM claim_feedback_sources WHERE feedback_id = f.id ORDER BY frame_id)) "
      "FROM claim_feedback AS f "
      "WHERE f.superseded_at_ms IS NULL AND (f.judgement = 'fact_wrong' OR {}) "
      "ORDER BY f.created_at_ms DESC, f.id DESC LIMIT {}",
      relevant, kMaxCorrections);

  // The text varies with the number of frames, so it is prepared fresh rather than cached.
  auto stmt = VESK_TRY(connection().prepare(sql));
  for (std::size_t i = 0; i < frame_ids.size(); ++i) {
    VESK_TRY(stmt.bind(static_cast<int>(i + 1), frame_ids[i].value));
  }

  std::vector<knowledge::ClaimFeedback> out;
  VESK_TRY(stmt.each([&out](const vesk_sqlite::Statement& row) {
    knowledge::ClaimFeedback fb;
    fb.id = row.column<std::int64_t>(0);
    fb.claim_text = row.column<std::string>(1);
    fb.judgement = row.column<std::string>(2);
    fb.created_at_ms = row.column<std::int64_t>(3);
    if (!row.column_is_null(4)) fb.source_frame_ids = parse_ids(row.column_text_view(4));
    out.push_back(std::move(fb));
  }));
  return out;
}

}  // namespace vesk_store::detail
