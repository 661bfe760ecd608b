#pragma once
// The two database halves of a redaction; the file step follows either of them.

#include <cstdint>
#include <optional>

#include "payload.h"
#include "vesk_store/redact/reason.h"

namespace vesk_store::redaction_detail {

// Clears the frame's image reference and marks it redacted, then lowers the counters. Each
// statement commits on its own; the first failure is returned and the earlier ones stay.
Result<void> redact_pixels(vesk_sqlite::Connection& conn, vesk_types::FrameId frame,
                           const std::optional<Payload>& payload, redact::RedactionReason reason,
                           std::int64_t now_ms, redact::RedactOutcome& outcome);

// Deletes the frame and everything derived from it alone, in one transaction; on failure nothing
// of the frame is removed.
Result<void> forget_frame(vesk_sqlite::Connection& conn, vesk_types::FrameId frame,
                          const std::optional<Payload>& payload, redact::RedactOutcome& outcome);

}  // namespace vesk_store::redaction_detail
