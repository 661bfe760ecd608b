// The one-slot backlog of frames waiting for text recognition, its jobs and results, and the thread
// that reads them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "vesk_base/channel.h"
#include "vesk_capture/frame_image.h"
#include "vesk_capture/ocr_backlog.h"
#include "vesk_store/archive/text_line.h"
#include "vesk_types/ids.h"
#include "vesk_types/trigger_kind.h"

namespace vesk_daemon {

class Daemon;

// One filed frame waiting to be read; owns the frame's pixels until read or shed.
struct OcrJob {
  std::chrono::steady_clock::time_point enqueued;
  vesk_capture::stream::imp::CgImage image;
  vesk_types::FrameId frame;
  std::int64_t captured_at_ms = 0;
  vesk_types::TriggerKind trigger = vesk_types::TriggerKind::periodic_floor;
};

// One reading, sent back to the main loop. No lines: recognition did not run to the end.
struct OcrDone {
  std::uint64_t queued_ms = 0;
  std::uint64_t read_ms = 0;
  vesk_types::FrameId frame;
  std::int64_t captured_at_ms = 0;
  std::optional<std::vector<vesk_store::archive::NewTextLine>> lines;
};

// Shared by the main thread (offers) and the reading thread (takes).
class OcrQueue {
 public:
  // The queue while its mutex is held; poisons the queue when dropped during unwinding.
  class Held {
   public:
    Held(Held&&) noexcept = default;
    ~Held();
    vesk_capture::backlog::Backlog<OcrJob>& backlog() const { return owner_->backlog_; }
    bool closed() const { return owner_->closed_; }
    void close() const { owner_->closed_ = true; }
    std::unique_lock<std::mutex>& lock() { return lock_; }

   private:
    friend class OcrQueue;
    Held(OcrQueue& owner, std::unique_lock<std::mutex> lock);
    OcrQueue* owner_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_;
  };

  OcrQueue() = default;
  OcrQueue(const OcrQueue&) = delete;
  OcrQueue& operator=(const OcrQueue&) = delete;

  // None when an earlier holder left by an exception.
  std::optional<Held> lock();
  // Wakes the reading thread.
  void signal() { ready_.notify_all(); }
  // Waits, with `held`'s lock, until a job is there or the queue is closed.
  void wait(Held& held);
  // For tests of the lost-reader path: the state a holder leaving by an exception leaves behind.
  void poison();

 private:
  // Guards backlog_, closed_ and poisoned_.
  std::mutex mutex_;
  std::condition_variable ready_;
  vesk_capture::backlog::Backlog<OcrJob> backlog_{vesk_capture::backlog::kOcrBacklogLimit};
  bool closed_ = false;
  bool poisoned_ = false;
};

// Reads one image: its lines, or none when recognition did not run to the end.
using Recognizer =
    std::function<std::optional<std::vector<vesk_store::archive::NewTextLine>>(const vesk_capture::stream::imp::CgImage&)>;

// Starts the detached reading thread "vesk-ocr" over the queue and gives the results' receiving
// end. When the thread cannot start, no result ever arrives.
vesk_base::channel::Receiver<OcrDone> spawn_ocr_worker(std::shared_ptr<OcrQueue> queue, Recognizer recognize);

// Offers a filed frame's job to the one slot; a job that loses its place is shed: counted per
// trigger and as an "ocr_backpressure" skip of `day`, its frame staying without text.
void queue_ocr(Daemon& daemon, OcrQueue& queue, OcrJob job, std::string_view day);

// At shutdown: closes the queue, wakes the thread and releases what was still waiting; how many.
std::uint64_t close_ocr_queue(OcrQueue& queue);

}  // namespace vesk_daemon
