// The agent contexts built for particular work scopes, beside the global one.
#pragma once

namespace vesk_daemon {

struct ScopedInjections {};

}  // namespace vesk_daemon
