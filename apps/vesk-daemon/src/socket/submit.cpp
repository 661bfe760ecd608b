// Sending a write to the main loop: waiting for its reply up to a deadline, or not at all.
#include <chrono>

#include "socket/socket_answerer.h"

namespace vesk_daemon::socket {
namespace {

using ReplyReceiver = vesk_base::channel::Receiver<Response>;

// Queues the job; the error reply when it could not be queued.
std::optional<Response> queue(vesk_base::Guarded<WriteSender>& write_queue, WriteOp op,
                              vesk_base::channel::Sender<Response> reply) {
  auto sender = write_queue.lock();
  if (!sender) return Response::error("the write channel is poisoned");
  if (!(*sender)->send(WriteJob{std::move(op), std::move(reply)})) return Response::error("the daemon is shutting down");
  return std::nullopt;
}

}  // namespace

Response SocketAnswerer::submit(WriteOp op) {
  auto [reply_tx, reply_rx] = vesk_base::channel::bounded<Response>(1);
  if (auto refused = queue(write_queue, std::move(op), std::move(reply_tx))) return std::move(*refused);
  // The queue's lock is released: a slow write never keeps other requests from queuing theirs.
  if (auto reply = reply_rx.recv_timeout(write_wait)) return std::move(*reply);
  // The job stays queued; the loop may still carry it out and its reply then goes nowhere.
  return Response::error("vesk did not answer in time. It may still be running — check before repeating this.");
}

void SocketAnswerer::submit_detached(WriteOp op) {
  auto [reply_tx, reply_rx] = vesk_base::channel::bounded<Response>(1);
  (void)queue(write_queue, std::move(op), std::move(reply_tx));
}

}  // namespace vesk_daemon::socket
