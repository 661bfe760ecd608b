#pragma once
// Store methods of one family; it only writes, so only the writer handle has it (see
// vesk_store/store.h).
//
// Frame redaction: the one way a frame's image, or the whole frame, leaves the archive. The rows
// change and commit first; the image file is deleted afterwards, so an interruption leaves at
// most an orphan file for the start-up sweep.

#include <cstdint>

#include "vesk_store/error.h"
#include "vesk_store/methods/handles.h"
#include "vesk_types/ids.h"

namespace vesk_store::redact {
struct RedactOutcome;
enum class RedactionReason : std::uint8_t;
}  // namespace vesk_store::redact

namespace vesk_store::detail {

class RedactionWrites {
 public:
  // forget false (pixel mode): removes only the image; the row stays as a tombstone marked with
  // now_ms and the reason, at most once. forget true: deletes the frame and what was derived from
  // it alone, in one transaction; the reason is ignored. Errors: Sqlite for the database, Io when
  // the image file could not be deleted (the committed row change stays).
  Result<redact::RedactOutcome> redact(vesk_types::FrameId frame, bool forget, redact::RedactionReason reason,
                                       std::int64_t now_ms);

 protected:
  RedactionWrites() = default;
  ~RedactionWrites() = default;

 private:
  // The handle these methods belong to and its connection (defined where the handle is complete).
  Store& self();
  vesk_sqlite::Connection& connection();
};

}  // namespace vesk_store::detail
