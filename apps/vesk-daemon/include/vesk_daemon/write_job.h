// The write queue: mutations of the main database travel to the main loop, its only writer.
#pragma once

#include "vesk_base/channel.h"
#include "vesk_daemon/write_ops.h"
#include "vesk_proto/response.h"

namespace vesk_daemon {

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
