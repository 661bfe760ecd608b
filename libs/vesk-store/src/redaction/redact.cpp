// Redacting one frame: the rows commit first, the image file goes afterwards.

#include "modes.h"
#include "vesk_base/try.h"
#include "vesk_store/redact/outcome.h"
#include "vesk_store/redact/reason.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

Result<redact::RedactOutcome> RedactionWrites::redact(vesk_types::FrameId frame, bool forget,
                                                      redact::RedactionReason reason, std::int64_t now_ms) {
  auto& store = self();
  auto& conn = connection();
  // Read outside any transaction; the file step below deletes only what this read named.
  const auto payload = redaction_detail::read_payload(conn, frame);

  redact::RedactOutcome outcome;
  VESK_TRY(forget ? redaction_detail::forget_frame(conn, frame, payload, outcome)
                  : redaction_detail::redact_pixels(conn, frame, payload, reason, now_ms, outcome));

  // The rows are committed: only now may the image go.
  if (payload && outcome.frames > 0) {
    VESK_TRY(redaction_detail::remove_payload_file(store.frames_dir(), *payload, outcome));
  }
  return outcome;
}

}  // namespace vesk_store::detail
