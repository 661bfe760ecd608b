// A read connection to the main database that the passes' threads share, one holder at a time, so
// that their long reads never run on the writer of the main loop.
#pragma once

#include <memory>

#include "vesk_base/guarded.h"
#include "vesk_store/store.h"

namespace vesk_daemon {

// The connection; its mutex makes the threads that read through it take turns.
using SharedReader = std::shared_ptr<vesk_base::Guarded<vesk_store::StoreReader>>;

}  // namespace vesk_daemon
