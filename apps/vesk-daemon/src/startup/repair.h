// Start-up repairs of what a killed daemon leaves behind.
#pragma once

#include "vesk_daemon/error.h"
#include "vesk_store/store.h"

namespace vesk_daemon {

// Deletes image files no frame names, corrects the pixel-byte counter and closes the segments an
// earlier run left open, printing what it found.
Result<void> repair_after_unclean_stop(vesk_store::Store& store);

}  // namespace vesk_daemon
