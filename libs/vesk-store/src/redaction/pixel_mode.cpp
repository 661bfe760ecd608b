// Pixel mode: the frame row stays as a tombstone, and its image's bytes come off the counters.

#include "modes.h"
#include "vesk_base/try.h"

namespace vesk_store::redaction_detail {

Result<void> redact_pixels(vesk_sqlite::Connection& conn, vesk_types::FrameId frame,
                           const std::optional<Payload>& payload, redact::RedactionReason reason,
                           std::int64_t now_ms, redact::RedactOutcome& outcome) {
  // redacted_at_ms IS NULL: a frame is redacted once; a second call finds nothing to change.
  auto marked =
      VESK_TRY(conn.execute("UPDATE frames SET rel_path = NULL, redacted_at_ms = ?2, redaction_reason = ?3, "
                            "ocr_state = CASE ocr_state WHEN 'pending' THEN 'purged' ELSE ocr_state END "
                            "WHERE id = ?1 AND redacted_at_ms IS NULL",
                            frame.value, now_ms, redact::redaction_reasons.text(reason)));
  outcome.frames = static_cast<std::uint64_t>(marked);

  // Only the call that actually cleared the reference gives the bytes back.
  if (!payload || marked == 0) return {};
  if (auto r = lower_pixel_counter(conn, payload->bytes); !r) return r;
  VESK_TRY(conn.execute("UPDATE segments SET bytes_on_disk = max(bytes_on_disk - ?2, 0) WHERE id = ?1",
                        payload->segment_id, payload->bytes));
  return {};
}

}  // namespace vesk_store::redaction_detail
