#pragma once
// Asks the daemon's socket for every marker word not yet found, and marks a word found when a
// search first returns anything for it. A word is asked for every `interval` at first, and every
// twentieth of its age once that is longer: the time found is late by at most the larger of the
// two (plus the length of a round), while a word the daemon never reads costs a few dozen
// searches rather than hundreds.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "busy_screen_markers.h"
#include "busy_screen_stop.h"
#include "vesk_proto/client.h"

namespace vesk_bench::busy_screen {

class SearchPoller {
 public:
  // Markers older than `give_up` are no longer asked for: they count as never found.
  SearchPoller(std::filesystem::path socket, MarkerBoard& board, Clock::duration interval, Clock::duration give_up)
      : socket_(std::move(socket)), board_(board), interval_(interval), give_up_(give_up) {
    thread_ = std::thread([this] { run(); });
  }
  ~SearchPoller() { stop(); }
  SearchPoller(const SearchPoller&) = delete;
  SearchPoller& operator=(const SearchPoller&) = delete;

  void stop() {
    stop_.stop();
    if (thread_.joinable()) thread_.join();
  }

  // After `stop`: how long each round took, and the searches that failed.
  const std::vector<Clock::duration>& rounds() const { return rounds_; }
  std::size_t failures() const { return failures_; }
  std::size_t searches() const { return searches_; }

 private:
  void run() {
    namespace proto = vesk_server::proto;
    for (;;) {
      const auto started = Clock::now();
      for (const auto& [index, word] : board_.sought(started, give_up_, true)) {
        ++searches_;
        auto reply = vesk_server::request(socket_, proto::Request::Search{word, 5}, std::chrono::seconds(10));
        const auto now = Clock::now();
        const auto* search = reply ? reply->get_if<proto::Response::Search>() : nullptr;
        if (search != nullptr && !search->nodes.empty()) {
          board_.found(index, now);
          continue;
        }
        if (search == nullptr) ++failures_;
        board_.missed(index, now, std::max<Clock::duration>(interval_, (now - board_.appeared_at(index)) / 20));
      }
      const auto took = Clock::now() - started;
      rounds_.push_back(took);
      if (!stop_.wait_for(took < interval_ ? interval_ - took : Clock::duration::zero())) return;
    }
  }

  std::filesystem::path socket_;
  MarkerBoard& board_;
  Clock::duration interval_;
  Clock::duration give_up_;
  StopFlag stop_;
  std::vector<Clock::duration> rounds_;
  std::size_t failures_ = 0;
  std::size_t searches_ = 0;
  std::thread thread_;  // last: started once everything it uses is made
};

}  // namespace vesk_bench::busy_screen
