#pragma once
// Multi-producer, single-consumer channels: bounded (senders wait or are turned away when full) and
// unbounded. Senders are copied to add producers; the receiver is moved, never copied. The channel
// disconnects when the last sender or the receiver goes: a receiver still drains what was queued
// before it sees the disconnection; a sender gets its value back.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace vesk_base::channel {

// The receiver is gone; the value was not sent.
template <class T>
struct SendError {
  T value;
};

// The value was not sent, because the channel was full or the receiver is gone.
template <class T>
struct TrySendError {
  enum class Kind { full, disconnected };
  Kind kind;
  T value;

  bool is_full() const { return kind == Kind::full; }
  bool is_disconnected() const { return kind == Kind::disconnected; }
};

// Every sender is gone and nothing is queued.
enum class RecvError { disconnected };
enum class TryRecvError { empty, disconnected };
enum class RecvTimeoutError { timeout, disconnected };

namespace detail {

template <class T>
struct Shared {
  explicit Shared(std::optional<std::size_t> cap) : capacity(cap) {}

  bool full() const { return capacity && queue.size() >= *capacity; }

  std::mutex mutex;
  std::condition_variable not_empty;
  std::condition_variable not_full;
  std::deque<T> queue;
  std::optional<std::size_t> capacity;  // none: unbounded
  std::size_t senders = 1;
  bool receiver_alive = true;
};

}  // namespace detail

template <class T>
class Receiver;

template <class T>
class Sender {
 public:
  Sender(const Sender& other) : shared_(other.shared_) {
    if (shared_) {
      std::lock_guard lock(shared_->mutex);
      ++shared_->senders;
    }
  }
  Sender(Sender&& other) noexcept : shared_(std::move(other.shared_)) {}
  Sender& operator=(Sender other) noexcept {
    std::swap(shared_, other.shared_);
    return *this;
  }
  ~Sender() { release(); }

  // Waits while a bounded channel is full. Fails, giving the value back, once the receiver is gone.
  std::expected<void, SendError<T>> send(T value) {
    if (!shared_) return std::unexpected(SendError<T>{std::move(value)});
    {
      std::unique_lock lock(shared_->mutex);
      shared_->not_full.wait(lock, [&] { return !shared_->receiver_alive || !shared_->full(); });
      if (!shared_->receiver_alive) return std::unexpected(SendError<T>{std::move(value)});
      shared_->queue.push_back(std::move(value));
    }
    shared_->not_empty.notify_one();
    return {};
  }

  // Never waits: a full channel or a gone receiver gives the value back.
  std::expected<void, TrySendError<T>> try_send(T value) {
    using Kind = typename TrySendError<T>::Kind;
    if (!shared_) return std::unexpected(TrySendError<T>{Kind::disconnected, std::move(value)});
    {
      std::lock_guard lock(shared_->mutex);
      if (!shared_->receiver_alive)
        return std::unexpected(TrySendError<T>{Kind::disconnected, std::move(value)});
      if (shared_->full()) return std::unexpected(TrySendError<T>{Kind::full, std::move(value)});
      shared_->queue.push_back(std::move(value));
    }
    shared_->not_empty.notify_one();
    return {};
  }

  bool is_disconnected() const {
    if (!shared_) return true;
    std::lock_guard lock(shared_->mutex);
    return !shared_->receiver_alive;
  }

 private:
  friend class Receiver<T>;
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> make_channel(std::optional<std::size_t>);

  explicit Sender(std::shared_ptr<detail::Shared<T>> shared) : shared_(std::move(shared)) {}

  void release() {
    if (!shared_) return;
    bool last = false;
    {
      std::lock_guard lock(shared_->mutex);
      last = --shared_->senders == 0;
    }
    if (last) shared_->not_empty.notify_all();
    shared_.reset();
  }

  std::shared_ptr<detail::Shared<T>> shared_;
};

template <class T>
class Receiver {
 public:
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  Receiver(Receiver&& other) noexcept : shared_(std::move(other.shared_)) {}
  Receiver& operator=(Receiver&& other) noexcept {
    if (this != &other) {
      release();
      shared_ = std::move(other.shared_);
    }
    return *this;
  }
  ~Receiver() { release(); }

  // Waits for a value; fails once every sender is gone and the queue is drained.
  std::expected<T, RecvError> recv() {
    if (!shared_) return std::unexpected(RecvError::disconnected);
    std::unique_lock lock(shared_->mutex);
    shared_->not_empty.wait(lock, [&] { return !shared_->queue.empty() || shared_->senders == 0; });
    if (shared_->queue.empty()) return std::unexpected(RecvError::disconnected);
    return pop(lock);
  }

  template <class Rep, class Period>
  std::expected<T, RecvTimeoutError> recv_timeout(std::chrono::duration<Rep, Period> timeout) {
    return recv_deadline(std::chrono::steady_clock::now() + timeout);
  }

  std::expected<T, RecvTimeoutError> recv_deadline(std::chrono::steady_clock::time_point deadline) {
    if (!shared_) return std::unexpected(RecvTimeoutError::disconnected);
    std::unique_lock lock(shared_->mutex);
    bool ready = shared_->not_empty.wait_until(
        lock, deadline, [&] { return !shared_->queue.empty() || shared_->senders == 0; });
    if (!shared_->queue.empty()) return pop(lock);
    if (!ready) return std::unexpected(RecvTimeoutError::timeout);
    return std::unexpected(RecvTimeoutError::disconnected);
  }

  std::expected<T, TryRecvError> try_recv() {
    if (!shared_) return std::unexpected(TryRecvError::disconnected);
    std::unique_lock lock(shared_->mutex);
    if (!shared_->queue.empty()) return pop(lock);
    if (shared_->senders == 0) return std::unexpected(TryRecvError::disconnected);
    return std::unexpected(TryRecvError::empty);
  }

  // Values queued now.
  std::size_t len() const {
    if (!shared_) return 0;
    std::lock_guard lock(shared_->mutex);
    return shared_->queue.size();
  }

  bool is_disconnected() const {
    if (!shared_) return true;
    std::lock_guard lock(shared_->mutex);
    return shared_->senders == 0;
  }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> make_channel(std::optional<std::size_t>);

  explicit Receiver(std::shared_ptr<detail::Shared<T>> shared) : shared_(std::move(shared)) {}

  T pop(std::unique_lock<std::mutex>& lock) {
    T value = std::move(shared_->queue.front());
    shared_->queue.pop_front();
    lock.unlock();
    shared_->not_full.notify_one();
    return value;
  }

  void release() {
    if (!shared_) return;
    std::deque<T> left;
    {
      std::lock_guard lock(shared_->mutex);
      shared_->receiver_alive = false;
      left.swap(shared_->queue);
    }
    // Waiting senders learn that nobody will take their values; queued values go now, not when the
    // last sender does (a queued frame holds a whole screen of pixels).
    shared_->not_full.notify_all();
    shared_.reset();
  }

  std::shared_ptr<detail::Shared<T>> shared_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel(std::optional<std::size_t> capacity) {
  auto shared = std::make_shared<detail::Shared<T>>(capacity);
  return {Sender<T>(shared), Receiver<T>(shared)};
}

// A channel that holds at most `capacity` values; a capacity of 0 is taken as 1 (there is no
// rendezvous hand-over).
template <class T>
std::pair<Sender<T>, Receiver<T>> bounded(std::size_t capacity) {
  return make_channel<T>(capacity == 0 ? 1 : capacity);
}

template <class T>
std::pair<Sender<T>, Receiver<T>> unbounded() {
  return make_channel<T>(std::nullopt);
}

}  // namespace vesk_base::channel
