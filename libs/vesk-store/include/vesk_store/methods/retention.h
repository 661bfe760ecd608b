#pragma once
// Store methods of one family, split into a read half (every handle) and a write half (the
// writer only); see vesk_store/store.h.
//
// Pixel accounting, retention and the orphan sweep. Frame rows are permanent here: retention and
// the budget remove only pixels, through Store::redact in pixel mode, one committed frame at a
// time.

#include <cstdint>
#include <vector>

#include "vesk_store/error.h"
#include "vesk_store/methods/handles.h"
#include "vesk_types/ids.h"

namespace vesk_store::redact {
struct RedactOutcome;
}

namespace vesk_store::retention {
struct SweepResult;
}

namespace vesk_store::detail {

class RetentionReads {
 public:
  // The running total of stored image bytes ("pixel_bytes_on_disk"); a missing row is an error.
  Result<std::int64_t> pixel_bytes();
  // The frames the node, or any node retired into it (transitively), was sighted on; ascending.
  Result<std::vector<vesk_types::FrameId>> frames_of(vesk_types::NodeId node);

 protected:
  RetentionReads() = default;
  ~RetentionReads() = default;

 private:
  // The handle these methods belong to and its connection (defined where the handle is complete).
  StoreReader& self();
  vesk_sqlite::Connection& connection();
};

class RetentionWrites {
 public:
  // Resets the total to the sum over frames that still have an image; gives true sum minus the
  // stored value (0 when they agreed, and then nothing is written).
  Result<std::int64_t> reconcile_pixel_bytes();
  // Removes the pixels of every frame captured strictly before cutoff_ms, oldest first. Sums
  // frames, file_removed and bytes_freed; stops at the first failed redaction.
  Result<redact::RedactOutcome> gc_retention(std::int64_t cutoff_ms, std::int64_t now_ms);
  // When the total exceeds budget_bytes, removes the oldest pixels until the total would be at
  // most nine tenths of the budget (judged from the recorded sizes, not the files).
  Result<redact::RedactOutcome> gc_budget(std::int64_t budget_bytes, std::int64_t now_ms);
  // Deletes files under the frames directory that no frame row names, leaving the index marker
  // and symbolic links alone. Only a failed database read is an error.
  Result<retention::SweepResult> sweep_orphan_files();

 protected:
  RetentionWrites() = default;
  ~RetentionWrites() = default;

 private:
  // The handle these methods belong to and its connection (defined where the handle is complete).
  Store& self();
  vesk_sqlite::Connection& connection();
};

}  // namespace vesk_store::detail
