#pragma once
// The wall-clock time every stored time and request time of the daemon comes from.

#include <cstdint>

namespace vesk_daemon {

// Milliseconds since the Unix epoch; 0 when the clock reads before the epoch.
std::int64_t now_ms();

}  // namespace vesk_daemon
