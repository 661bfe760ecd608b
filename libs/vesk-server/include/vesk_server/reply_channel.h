#pragma once
// The channel of a watch stream: producers anywhere in the daemon queue replies, the connection
// thread writes them out. Sending never blocks. A subscriber that falls `capacity` replies behind
// is dropped: the channel closes, every later send answers false and the stream ends, so a client
// that stops reading cannot make the daemon hold replies without bound.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace vesk_server::channel {

namespace detail {

template <class T>
struct State {
  explicit State(std::size_t capacity) : capacity(capacity) {}
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<T> queue;
  const std::size_t capacity;
  std::size_t senders = 0;
  bool receiver_gone = false;
  bool overflowed = false;
};

}  // namespace detail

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
  Sender(const Sender& other) : state_(other.state_) { attach(); }
  Sender(Sender&& other) noexcept = default;
  Sender& operator=(Sender other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~Sender() { detach(); }

  // Queues a value without blocking. False when the receiver is gone or has been dropped for
  // falling behind; such a sender can be thrown away.
  bool send(T value) const {
    {
      std::lock_guard lock(state_->mutex);
      if (state_->receiver_gone || state_->overflowed) return false;
      if (state_->queue.size() >= state_->capacity) {
        state_->overflowed = true;
        state_->queue.clear();
      } else {
        state_->queue.push_back(std::move(value));
      }
    }
    state_->ready.notify_one();
    return !is_closed();
  }

  // True once nothing sent will ever be received.
  bool is_closed() const {
    std::lock_guard lock(state_->mutex);
    return state_->receiver_gone || state_->overflowed;
  }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> bounded(std::size_t capacity);

  explicit Sender(std::shared_ptr<detail::State<T>> state) : state_(std::move(state)) { attach(); }

  void attach() {
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
  }
  void detach() {
    if (!state_) return;  // moved from
    bool last;
    {
      std::lock_guard lock(state_->mutex);
      last = --state_->senders == 0;
    }
    if (last) state_->ready.notify_all();
  }

  std::shared_ptr<detail::State<T>> state_;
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

  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&&) noexcept = default;
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->receiver_gone = true;
    state_->queue.clear();
  }

  // Waits for the next value, for the last sender to go (after what was queued has been taken),
  // or for the channel to be dropped for falling behind.
  Received recv() {
    std::unique_lock lock(state_->mutex);
    state_->ready.wait(lock, [&] { return state_->overflowed || !state_->queue.empty() || state_->senders == 0; });
    if (state_->overflowed) return {Status::overflowed, std::nullopt};
    if (state_->queue.empty()) return {Status::closed, std::nullopt};
    T value = std::move(state_->queue.front());
    state_->queue.pop_front();
    return {Status::value, std::move(value)};
  }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> bounded(std::size_t capacity);

  explicit Receiver(std::shared_ptr<detail::State<T>> state) : state_(std::move(state)) {}

  std::shared_ptr<detail::State<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> bounded(std::size_t capacity) {
  auto state = std::make_shared<detail::State<T>>(capacity);
  return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace vesk_server::channel
