#pragma once
// A small bounded queue with priorities for the frames waiting for text recognition.
//
// While there is room, items queue in arrival order. When full, a new item displaces the queued
// item of lowest priority (the oldest of them on a tie), or is itself refused when its priority is
// lower than every queued one. What does not stay is handed back so the caller can release and
// count it. Items leave in arrival order; the priority only decides who survives a full queue.
// Not synchronised: the owner keeps it behind its own mutex.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>

#include "vesk_types/trigger_kind.h"

namespace vesk_capture::backlog {

template <class T>
struct Entry {
  T item;
  std::uint64_t seq;      // append order: smaller was appended earlier
  std::uint8_t priority;  // higher survives longer
};

template <class T>
class Backlog {
 public:
  explicit Backlog(std::size_t limit) : limit_(limit) {}

  // Nothing when the item was queued without loss; otherwise the item that did not stay: the new
  // one (refused) or a queued one (displaced).
  std::optional<T> push(T item, std::uint8_t priority) {
    if (entries_.size() < limit_) {
      append(std::move(item), priority);
      return std::nullopt;
    }
    if (entries_.empty()) return std::optional<T>(std::move(item));  // limit 0
    auto victim = entries_.begin();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      // Front to back is oldest first, so the first of the lowest priority is the oldest of them.
      if (it->priority < victim->priority) victim = it;
    }
    if (priority < victim->priority) return std::optional<T>(std::move(item));
    std::optional<T> displaced(std::move(victim->item));
    entries_.erase(victim);
    append(std::move(item), priority);
    return displaced;
  }

  // The oldest queued item, or nothing when empty.
  std::optional<T> pop() {
    if (entries_.empty()) return std::nullopt;
    std::optional<T> item(std::move(entries_.front().item));
    entries_.pop_front();
    return item;
  }

  std::size_t len() const noexcept { return entries_.size(); }
  bool empty() const noexcept { return entries_.empty(); }
  std::size_t limit() const noexcept { return limit_; }
  const std::deque<Entry<T>>& entries() const noexcept { return entries_; }

 private:
  void append(T item, std::uint8_t priority) {
    entries_.push_back(Entry<T>{std::move(item), next_seq_, priority});
    ++next_seq_;
  }

  std::deque<Entry<T>> entries_;
  std::size_t limit_;
  std::uint64_t next_seq_ = 0;
};

// The daemon keeps a single slot of OCR jobs: the newest important frame wins it.
inline constexpr std::size_t kOcrBacklogLimit = 1;

// How long an OCR job of each trigger survives a full backlog: a switch of application matters
// most, the periodic floor and manual captures least.
std::uint8_t ocr_priority(vesk_types::TriggerKind trigger) noexcept;

}  // namespace vesk_capture::backlog
