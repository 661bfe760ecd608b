#pragma once
// A stop signal for the benchmark's threads: they pause on it, and a stop ends every pause at once.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vesk_bench::busy_screen {

class StopFlag {
 public:
  // Waits for `d`; false when the stop came first (or had come already).
  bool wait_for(std::chrono::steady_clock::duration d) {
    std::unique_lock lock(mutex_);
    return !cv_.wait_for(lock, d, [&] { return stopped_; });
  }
  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    cv_.notify_all();
  }

 private:
  std::mutex mutex_;  // guards stopped_
  std::condition_variable cv_;
  bool stopped_ = false;
};

}  // namespace vesk_bench::busy_screen
