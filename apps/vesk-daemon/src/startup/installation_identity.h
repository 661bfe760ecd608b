// The installation's identity with the built-in hosted answer service.
#pragma once

#include <cstdint>
#include <string>

#include "vesk_daemon/error.h"
#include "vesk_store/store.h"

namespace vesk_daemon {

// A new device credential: the device prefix and the lowercase hexadecimal digits of 32 random
// bytes. Fails with "could not generate installation identity" when no random bytes can be had.
Result<std::string> new_installation_identity();

// With the built-in answer endpoint, stores a new identity under "vesk.service.access" unless one
// is stored; another endpoint (an answer proxy) needs none. A failed read stops the start.
Result<void> ensure_installation_identity(vesk_store::Store& store, std::int64_t start_ms);

}  // namespace vesk_daemon
