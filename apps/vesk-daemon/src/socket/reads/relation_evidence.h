// The answer to a relation-evidence request: the relation as one sentence and the frames it rests
// on, with every frame and both ends passed through the privacy rules of this moment.
#pragma once

#include <cstdint>

#include "vesk_proto/response.h"
#include "vesk_store/blocklist/blocklist.h"
#include "vesk_store/store.h"

namespace vesk_daemon::socket {

// The evidence, or the error that the relationship is no longer available (gone, merged into one
// node, unreadable, without a frame the rules let through, an end not servable, a label unreadable).
vesk_server::proto::Response relation_evidence_response(vesk_store::StoreReader& store,
                                                        const vesk_store::blocklist::Blocklist& rules,
                                                        std::int64_t edge_id);

}  // namespace vesk_daemon::socket
