// The request handler the control socket serves, and what it is built from.
#pragma once

#include <chrono>
#include <memory>

#include "vesk_daemon/shared_state.h"
#include "vesk_daemon/write_job.h"
#include "vesk_server/answerer.h"
#include "vesk_store/store.h"

namespace vesk_daemon::socket {

// How long a write request waits for the main loop before it answers that vesk did not answer.
inline constexpr std::chrono::milliseconds kWriteWait{10'000};

struct SocketAnswererParts {
  // Its own reading connection to the main database, never the writer.
  vesk_store::StoreReader serving;
  WriteSender writes;
  std::shared_ptr<SharedState> shared;
  std::chrono::milliseconds write_wait = kWriteWait;
};

// The handler shared by every connection thread; hello is the socket's own.
std::shared_ptr<vesk_server::Answerer> make_socket_answerer(SocketAnswererParts parts);

}  // namespace vesk_daemon::socket
