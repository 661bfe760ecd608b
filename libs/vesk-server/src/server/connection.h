#pragma once
// One accepted connection, served on a detached thread of its own.

#include <atomic>
#include <cstddef>
#include <memory>

#include "vesk_base/unique_fd.h"
#include "vesk_platform/peer.h"
#include "vesk_server/answerer.h"
#include "vesk_server/server.h"

namespace vesk_server::detail {

using vesk_base::UniqueFd;

// What every connection of one server shares; it outlives the server while connections run.
struct ServingContext {
  std::shared_ptr<Answerer> answerer;
  std::shared_ptr<const vesk_platform::peer::CodeCheck> check;
  ServerLimits limits;
  std::atomic<std::size_t> live{0};  // connections whose thread runs; at most limits.max_connections
};

// Starts the connection's thread. When the thread cannot be started, only this connection is
// closed; the result says whether it runs.
bool start_connection(const std::shared_ptr<ServingContext>& context, UniqueFd socket);

// Answers a connection past the limit with an error reply naming the reason, without waiting, and
// closes it. A peer of another user gets no byte.
void turn_away(UniqueFd socket);

// Serves one connection to its end on the calling thread.
void run_connection(ServingContext& context, UniqueFd socket);

}  // namespace vesk_server::detail
