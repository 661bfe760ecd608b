#pragma once
// The seam between the socket server and the daemon: what a request means is the answerer's
// business, putting it on the wire is the server's.

#include <optional>

#include "vesk_proto/request.h"
#include "vesk_proto/response.h"
#include "vesk_server/reply_channel.h"

namespace vesk_server {

// The sending end of a watch stream's reply channel.
using ReplySender = channel::Sender<proto::Response>;

// One instance serves the whole process: every connection thread calls `handle` and `watch` at
// the same time, so an implementation takes whatever locks it needs itself. State that only one
// thread may use at a time, such as a store and its database connection, sits behind a lock of
// its own (for instance in a vesk_base::Guarded, which answers later callers with an error once a
// holder has left by an exception, instead of handing out a half-changed store).
class Answerer {
 public:
  virtual ~Answerer() = default;

  // One request in, one reply out. Every failure comes back as an error reply. Write requests
  // arrive here only after the peer passed the code check.
  virtual proto::Response handle(proto::Request request) = 0;

  // Subscribes a watch stream. The returned reply, if any, is written first; then whatever is sent
  // on `sender` (and its copies) follows, until the last copy is dropped.
  virtual std::optional<proto::Response> watch(ReplySender sender) = 0;
};

}  // namespace vesk_server
