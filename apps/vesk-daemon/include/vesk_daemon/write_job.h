// The write queue: mutations of the main database travel to the main loop, its only writer.
#pragma once

#include <memory>

#include "vesk_base/channel.h"
#include "vesk_server/proto/response.h"

namespace vesk_daemon {

// One mutation for the main loop to execute. Its operations arrive with the write executor; until
// then a job carries none and is answered that it is not served yet.
struct WriteOp {};

// An operation and where its one reply goes. A job queued without waiting carries a sender whose
// receiver is already gone; the loop executes it all the same and drops the reply.
struct WriteJob {
  WriteOp op;
  vesk_base::channel::Sender<vesk_server::proto::Response> reply;
};

// Unbounded: a connection thread never blocks on queuing a write.
using WriteSender = vesk_base::channel::Sender<WriteJob>;
using WriteReceiver = vesk_base::channel::Receiver<WriteJob>;

}  // namespace vesk_daemon
