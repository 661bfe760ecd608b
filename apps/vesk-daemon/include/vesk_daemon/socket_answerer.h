// The request handler the control socket serves, and what it is built from.
#pragma once

#include <memory>

#include "vesk_base/guarded.h"
#include "vesk_daemon/shared_state.h"
#include "vesk_daemon/write_job.h"
#include "vesk_server/answerer.h"
#include "vesk_store/store.h"

namespace vesk_daemon::socket {

struct SocketAnswererParts {
  // Its own reading connection to the main database, never the writer.
  vesk_store::StoreReader serving;
  WriteSender writes;
  std::shared_ptr<SharedState> shared;
};

// The handler shared by every connection thread. Requests it does not serve yet are answered with
// an error that names them ("status is not served by this daemon yet"); hello is the socket's own.
std::shared_ptr<vesk_server::Answerer> make_socket_answerer(SocketAnswererParts parts);

}  // namespace vesk_daemon::socket
