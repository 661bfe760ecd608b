#pragma once
// Choosing the stored frames a relation extractor reads next and the lines of them that may leave
// the machine, packed into one relation batch.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "vesk_daemon/error.h"
#include "vesk_relate/batch.h"
#include "vesk_types/ids.h"

namespace vesk_store {
class StoreReader;
}
namespace vesk_store::blocklist {
class Blocklist;
}

namespace vesk_daemon {

// Frames one batch walk takes at most.
inline constexpr std::size_t kBatchFrames = 64;
// Characters of a line that make its dedup key.
inline constexpr std::size_t kLineKeyChars = 100;

struct RelateBatch {
  // Every frame the walk took, those that contributed no line included; the caller marks them read.
  std::vector<vesk_types::FrameId> frames_read;
  vesk_relate::Batch batch;
};

// The next batch for the extractor `extractor` (its name keys the read marks). None when no frame
// is unread or no line survived the privacy rules, the furniture filter, the dedup and the
// credential redaction. Only reads, so a read-only handle serves. Fails only when the unread frames or the furniture threshold cannot be read.
Result<std::optional<RelateBatch>> relate_batch(vesk_store::StoreReader& store,
                                                const vesk_store::blocklist::Blocklist& rules,
                                                std::string_view extractor);

}  // namespace vesk_daemon
