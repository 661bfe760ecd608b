// The control socket at start-up: bound, its request handler built, its thread started.
#pragma once

#include <memory>

#include "startup/hosted_clients.h"
#include "vesk_daemon/error.h"
#include "vesk_daemon/shared_state.h"
#include "vesk_daemon/write_job.h"
#include "vesk_store/key.h"
#include "vesk_store/store.h"

namespace vesk_daemon {

// Binds the socket and serves it on a thread of its own, printing the outcome. A socket that
// cannot be bound or served leaves the daemon running without one (no handler, no serving
// connection, the tiers' readiness left false). Stops the start only when the socket path cannot
// be found or the serving connection cannot be opened.
Result<void> start_control_socket(vesk_store::Store& store, const vesk_store::key::SqlKey& main_key,
                                  const HostedClients& clients, WriteSender writes,
                                  const std::shared_ptr<SharedState>& shared);

}  // namespace vesk_daemon
