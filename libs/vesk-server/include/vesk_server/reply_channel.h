#pragma once
// The channel of a watch stream: producers anywhere in the daemon queue replies, the connection
// thread writes them out. Sending never blocks. A subscriber that falls `capacity` replies behind
// is dropped: every later send answers false and the stream ends, so a client that stops reading
// cannot make the daemon hold replies without bound. The receiving end has a descriptor that turns
// readable whenever there may be something new for it (a reply, the last sender gone, the
// subscriber dropped), so that its thread can wait on it and on its client's socket at once.

#include <poll.h>
#include <sys/eventfd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <utility>

#include "vesk_base/channel.h"
#include "vesk_base/unique_fd.h"
#include "vesk_proto/transport_error.h"

namespace vesk_server::channel {

template <class T>
class Sender;
template <class T>
class Receiver;
template <class T>
TransportResult<std::pair<Sender<T>, Receiver<T>>> bounded(std::size_t capacity);

namespace detail {

// The wake-up descriptor that both ends share (a non-blocking event counter).
struct Wake {
  vesk_base::UniqueFd event;

  void signal() const { ::eventfd_write(event.get(), 1); }
};

// Shared by every copy of a sender: when the last copy goes, the receiver wakes to see the end.
struct SenderLife {
  std::shared_ptr<const Wake> wake;

  ~SenderLife() { wake->signal(); }
};

}  // namespace detail

// The sending end; copies share the channel, which closes when the last copy goes.
template <class T>
class Sender {
 public:
  // Queues a value without blocking. False when the receiver is gone or has been dropped for
  // falling behind; such a sender can be thrown away.
  bool send(T value) const {
    if (dropped_->load()) return false;
    auto sent = inner_.try_send(std::move(value));
    if (sent) {
      life_->wake->signal();
      return true;
    }
    // Full means the subscriber stopped reading; it is never blocked on an empty queue here.
    if (sent.error().is_full()) {
      dropped_->store(true);
      life_->wake->signal();
    }
    return false;
  }

  // True once nothing sent will ever be received.
  bool is_closed() const { return dropped_->load() || inner_.is_disconnected(); }

 private:
  template <class U>
  friend TransportResult<std::pair<Sender<U>, Receiver<U>>> bounded(std::size_t capacity);

  Sender(std::shared_ptr<detail::SenderLife> life, vesk_base::channel::Sender<T> inner,
         std::shared_ptr<std::atomic<bool>> dropped)
      : life_(std::move(life)), inner_(std::move(inner)), dropped_(std::move(dropped)) {}

  // Declared first so that it goes last: the wake-up comes after this copy has let go of inner_.
  std::shared_ptr<detail::SenderLife> life_;
  mutable vesk_base::channel::Sender<T> inner_;
  std::shared_ptr<std::atomic<bool>> dropped_;
};

// The receiving end, owned by one consumer.
template <class T>
class Receiver {
 public:
  enum class Status { value, empty, closed, overflowed };
  struct Received {
    Status status;
    std::optional<T> value;
  };

  // Takes the next value without waiting; `closed` once the last sender has gone and what was
  // queued has been taken; `overflowed` once the subscriber was dropped for falling behind (its
  // backlog goes with it).
  Received try_recv() {
    if (dropped_->load()) return {Status::overflowed, std::nullopt};
    auto got = inner_.try_recv();
    if (dropped_->load()) return {Status::overflowed, std::nullopt};
    if (got) return {Status::value, std::move(*got)};
    if (got.error() == vesk_base::channel::TryRecvError::disconnected) return {Status::closed, std::nullopt};
    return {Status::empty, std::nullopt};
  }

  // Waits for the next value, the end, or the drop.
  Received recv() {
    for (;;) {
      auto got = try_recv();
      if (got.status != Status::empty) return got;
      pollfd waiting{wake_fd(), POLLIN, 0};
      ::poll(&waiting, 1, -1);
      clear_wake();
    }
  }

  // Readable when there may be something new; clear it before looking again.
  int wake_fd() const { return wake_->event.get(); }
  void clear_wake() const {
    eventfd_t count = 0;
    ::eventfd_read(wake_->event.get(), &count);
  }

 private:
  template <class U>
  friend TransportResult<std::pair<Sender<U>, Receiver<U>>> bounded(std::size_t capacity);

  Receiver(std::shared_ptr<const detail::Wake> wake, vesk_base::channel::Receiver<T> inner,
           std::shared_ptr<std::atomic<bool>> dropped)
      : wake_(std::move(wake)), inner_(std::move(inner)), dropped_(std::move(dropped)) {}

  std::shared_ptr<const detail::Wake> wake_;
  vesk_base::channel::Receiver<T> inner_;
  std::shared_ptr<std::atomic<bool>> dropped_;
};

// Fails only when no wake-up descriptor can be had.
template <class T>
TransportResult<std::pair<Sender<T>, Receiver<T>>> bounded(std::size_t capacity) {
  auto wake = std::make_shared<detail::Wake>();
  wake->event.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!wake->event) return std::unexpected(TransportError::from_errno(errno, "a watch channel"));
  auto life = std::make_shared<detail::SenderLife>(wake);
  auto [sender, receiver] = vesk_base::channel::bounded<T>(capacity);
  auto dropped = std::make_shared<std::atomic<bool>>(false);
  return std::pair{Sender<T>(std::move(life), std::move(sender), dropped),
                   Receiver<T>(std::move(wake), std::move(receiver), dropped)};
}

}  // namespace vesk_server::channel
