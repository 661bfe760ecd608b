#pragma once
// The marker words of the busy-screen workload: each printed or typed line carries one word never
// used before, and the board keeps when it appeared on screen and when a search first found it.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace vesk_bench::busy_screen {

using Clock = std::chrono::steady_clock;

// Words of consonant-vowel syllables from letters a recogniser does not confuse with one another
// or with digits (no i, l, o, r, c). Each source of lines has its own first letter, so two sources
// never make the same word.
class MarkerWords {
 public:
  MarkerWords(std::uint64_t seed, char first) : rng_(seed), first_(first) {}

  std::string next() {
    static constexpr std::string_view kConsonants = "bdfghkmnpstvz";
    static constexpr std::string_view kVowels = "aeu";
    for (;;) {
      std::string word(1, first_);
      word += pick(kVowels);
      for (int syllable = 0; syllable < 3; ++syllable) {
        word += pick(kConsonants);
        word += pick(kVowels);
      }
      if (std::find(used_.begin(), used_.end(), word) == used_.end()) {
        used_.push_back(word);
        return word;
      }
    }
  }

 private:
  char pick(std::string_view letters) {
    return letters[std::uniform_int_distribution<std::size_t>(0, letters.size() - 1)(rng_)];
  }

  std::mt19937_64 rng_;
  char first_;
  std::vector<std::string> used_;
};

struct Marker {
  std::string word;
  std::string source;  // which terminal showed it
  Clock::time_point appeared;
  std::optional<Clock::time_point> found;
  Clock::time_point next_ask;  // when a search asks for it next
};

class MarkerBoard {
 public:
  void appeared(const std::vector<std::string>& words, const std::string& source, Clock::time_point at) {
    std::lock_guard lock(mutex_);
    for (const auto& word : words) markers_.push_back(Marker{word, source, at, std::nullopt, at});
  }

  // The markers not yet found that appeared within `window` before `now`, with their places;
  // only those due to be asked again when `due_only`.
  std::vector<std::pair<std::size_t, std::string>> sought(Clock::time_point now, Clock::duration window,
                                                          bool due_only = false) {
    std::lock_guard lock(mutex_);
    std::vector<std::pair<std::size_t, std::string>> out;
    for (std::size_t i = 0; i < markers_.size(); ++i) {
      const Marker& m = markers_[i];
      if (!m.found && now - m.appeared <= window && (!due_only || m.next_ask <= now)) out.emplace_back(i, m.word);
    }
    return out;
  }

  // A search at `at` did not find the marker: it is asked again after `pause`.
  void missed(std::size_t index, Clock::time_point at, Clock::duration pause) {
    std::lock_guard lock(mutex_);
    markers_[index].next_ask = at + pause;
  }
  void found(std::size_t index, Clock::time_point at) {
    std::lock_guard lock(mutex_);
    if (!markers_[index].found) markers_[index].found = at;
  }
  Clock::time_point appeared_at(std::size_t index) {
    std::lock_guard lock(mutex_);
    return markers_[index].appeared;
  }

  std::vector<Marker> snapshot() {
    std::lock_guard lock(mutex_);
    return markers_;
  }

 private:
  std::mutex mutex_;  // guards markers_
  std::vector<Marker> markers_;
};

}  // namespace vesk_bench::busy_screen
