#pragma once
// The shared tail of the collection passes: redact the chosen frames in order and add them up.

#include <cstdint>
#include <span>

#include "vesk_store/error.h"
#include "vesk_store/redact/outcome.h"
#include "vesk_store/redact/reason.h"
#include "vesk_types/ids.h"

namespace vesk_store {
class Store;
}

namespace vesk_store::retention_detail {

// Each redaction commits on its own; the first failure ends the pass, earlier ones stay.
Result<redact::RedactOutcome> redact_all(Store& store, std::span<const vesk_types::FrameId> frames,
                                         redact::RedactionReason reason, std::int64_t now_ms);

}  // namespace vesk_store::retention_detail
