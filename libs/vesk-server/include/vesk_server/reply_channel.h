#pragma once
// The channel of a watch stream: producers anywhere in the daemon queue replies, the connection
// thread writes them out. Sending never blocks. A subscriber that falls `capacity` replies behind
// is dropped: every later send answers false and the stream ends, so a client that stops reading
// cannot make the daemon hold replies without bound.

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <utility>

#include "vesk_base/channel.h"

namespace vesk_server::channel {

template <class T>
class Sender;
template <class T>
class Receiver;
template <class T>
std::pair<Sender<T>, Receiver<T>> bounded(std::size_t capacity);

// The sending end; copies share the channel, which closes when the last copy goes.
template <class T>
class Sender {
 public:
  // Queues a value without blocking. False when the receiver is gone or has been dropped for
  // falling behind; such a sender can be thrown away.
  bool send(T value) const {
    if (dropped_->load()) return false;
    auto sent = inner_.try_send(std::move(value));
    if (sent) return true;
    // Full means the subscriber stopped reading; it is never blocked on an empty queue here.
    if (sent.error().is_full()) dropped_->store(true);
    return false;
  }

  // True once nothing sent will ever be received.
  bool is_closed() const { return dropped_->load() || inner_.is_disconnected(); }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> bounded(std::size_t capacity);

  Sender(vesk_base::channel::Sender<T> inner, std::shared_ptr<std::atomic<bool>> dropped)
      : inner_(std::move(inner)), dropped_(std::move(dropped)) {}

  mutable vesk_base::channel::Sender<T> inner_;
  std::shared_ptr<std::atomic<bool>> dropped_;
};

// The receiving end, owned by one consumer.
template <class T>
class Receiver {
 public:
  enum class Status { value, closed, overflowed };
  struct Received {
    Status status;
    std::optional<T> value;
  };

  // Waits for the next value, for the last sender to go (after what was queued has been taken),
  // or reports that the subscriber was dropped for falling behind; its backlog goes with it.
  Received recv() {
    if (dropped_->load()) return {Status::overflowed, std::nullopt};
    auto got = inner_.recv();
    if (dropped_->load()) return {Status::overflowed, std::nullopt};
    if (!got) return {Status::closed, std::nullopt};
    return {Status::value, std::move(*got)};
  }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> bounded(std::size_t capacity);

  Receiver(vesk_base::channel::Receiver<T> inner, std::shared_ptr<std::atomic<bool>> dropped)
      : inner_(std::move(inner)), dropped_(std::move(dropped)) {}

  vesk_base::channel::Receiver<T> inner_;
  std::shared_ptr<std::atomic<bool>> dropped_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> bounded(std::size_t capacity) {
  auto [sender, receiver] = vesk_base::channel::bounded<T>(capacity);
  auto dropped = std::make_shared<std::atomic<bool>>(false);
  return {Sender<T>(std::move(sender), dropped), Receiver<T>(std::move(receiver), dropped)};
}

}  // namespace vesk_server::channel
