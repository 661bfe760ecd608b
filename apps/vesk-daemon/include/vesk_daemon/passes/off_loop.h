// One piece of work handed to a detached thread that answers exactly once on its own channel, so
// that the main loop only starts it and later polls for the answer without ever waiting.
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "vesk_base/channel.h"

namespace vesk_daemon {

template <class Reply>
class OffLoop {
 public:
  // Present exactly while a piece of work is in flight.
  bool running() const { return rx_.has_value(); }

  // Runs `work` on a new detached thread; its result is the one answer. False, and nothing in
  // flight, when no thread could be started. A running piece is dropped: its answer is lost.
  bool start(std::function<Reply()> work) {
    auto [tx, rx] = vesk_base::channel::unbounded<Reply>();
    try {
      std::thread([work = std::move(work), tx = std::move(tx)]() mutable {
        try {
          // A failed send means the loop dropped the receiver; the answer is not wanted.
          (void)tx.send(work());
        } catch (...) {
          // The sender goes with the thread, so the loop sees it end without an answer.
        }
      }).detach();
    } catch (const std::system_error&) {
      rx_.reset();
      return false;
    }
    rx_.emplace(std::move(rx));
    return true;
  }

  // The answer when it has come, without waiting; `lost` runs when the thread ended without one.
  std::optional<Reply> take(const std::function<void()>& lost) {
    std::optional<Reply> answer;
    if (poll(answer) == Polled::ended_without_answer) lost();
    return answer;
  }

 private:
  // What a poll found.
  enum class Polled { idle, pending, answered, ended_without_answer };

  // Takes the answer when there is one, without waiting; an answer or a thread that ended without
  // one leaves nothing in flight.
  Polled poll(std::optional<Reply>& answer) {
    if (!rx_) return Polled::idle;
    auto got = rx_->try_recv();
    if (got) {
      answer.emplace(std::move(*got));
      rx_.reset();
      return Polled::answered;
    }
    if (got.error() == vesk_base::channel::TryRecvError::empty) return Polled::pending;
    rx_.reset();
    return Polled::ended_without_answer;
  }

  std::optional<vesk_base::channel::Receiver<Reply>> rx_;
};

}  // namespace vesk_daemon
