// The OCR backlog's lock, the offer of a filed frame to its one slot, and the reading thread.
#include "vesk_daemon/ocr_queue/ocr_queue.h"

#include <pthread.h>

#include <cassert>
#include <exception>
#include <thread>

#include <fmt/format.h>

#include "vesk_daemon/daemon.h"
#include "vesk_daemon/status_line.h"
#include "vesk_store/archive/skip_reason.h"

namespace vesk_daemon {

OcrQueue::Held::Held(OcrQueue& owner, std::unique_lock<std::mutex> lock)
    : owner_(&owner), lock_(std::move(lock)), exceptions_(std::uncaught_exceptions()) {
  assert(lock_.owns_lock());
}

OcrQueue::Held::~Held() {
  if (owner_ != nullptr && lock_.owns_lock() && std::uncaught_exceptions() > exceptions_) owner_->poisoned_ = true;
}

std::optional<OcrQueue::Held> OcrQueue::lock() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (poisoned_) return std::nullopt;
  return Held(*this, std::move(lock));
}

void OcrQueue::wait(Held& held) {
  ready_.wait(held.lock(), [&] { return closed_ || !backlog_.empty(); });
}

void OcrQueue::poison() {
  std::lock_guard<std::mutex> lock(mutex_);
  poisoned_ = true;
}

namespace {

std::uint64_t whole_ms(std::chrono::steady_clock::duration d) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

void read_jobs(const std::shared_ptr<OcrQueue>& queue, const Recognizer& recognize,
               vesk_base::channel::Sender<OcrDone>& results) {
  for (;;) {
    OcrJob job;
    {
      auto held = queue->lock();
      if (!held) return;
      queue->wait(*held);
      // A closed queue ends the thread even with a job still waiting: shutdown releases it.
      if (held->closed()) return;
      auto taken = held->backlog().pop();
      assert(taken.has_value());
      job = std::move(*taken);
    }
    const auto started = std::chrono::steady_clock::now();
    OcrDone done{.queued_ms = whole_ms(started - job.enqueued), .read_ms = 0, .frame = job.frame,
                 .captured_at_ms = job.captured_at_ms, .lines = recognize(job.image)};
    done.read_ms = whole_ms(std::chrono::steady_clock::now() - started);
    job.image = {};
    if (!results.send(std::move(done))) return;
  }
}

}  // namespace

vesk_base::channel::Receiver<OcrDone> spawn_ocr_worker(std::shared_ptr<OcrQueue> queue, Recognizer recognize) {
  auto [tx, rx] = vesk_base::channel::unbounded<OcrDone>();
  try {
    std::thread reader([queue = std::move(queue), recognize = std::move(recognize), tx = std::move(tx)]() mutable {
      ::pthread_setname_np(::pthread_self(), "vesk-ocr");
      read_jobs(queue, recognize, tx);
    });
    // The reader ends on its own when the queue closes or the results are no longer collected.
    reader.detach();
  } catch (const std::system_error&) {
    // No thread: the receiving end is still given, and no result will arrive.
  }
  return std::move(rx);
}

void queue_ocr(Daemon& daemon, OcrQueue& queue, OcrJob job, std::string_view day) {
  job.enqueued = std::chrono::steady_clock::now();
  const std::uint8_t priority = vesk_capture::backlog::ocr_priority(job.trigger);
  const vesk_types::FrameId frame = job.frame;
  std::optional<OcrJob> shed;
  {
    auto held = queue.lock();
    if (!held) {
      status_line(fmt::format("frame {} stored but not queued for reading: the OCR thread is gone", frame.value));
      return;
    }
    const bool free_slot = held->backlog().len() < held->backlog().limit();
    shed = held->backlog().push(std::move(job), priority);
    if (free_slot) ++daemon.ocr_pending;
  }
  queue.signal();
  if (!shed) return;
  ++daemon.ocr_shed_by_trigger[shed->trigger];
  if (auto booked = daemon.store.bump_skip(vesk_store::archive::SkipReason::ocr_backpressure, day); !booked) {
    status_line(fmt::format("could not record a shed frame: {}", booked.error().message()));
  }
  status_line(fmt::format("frame {} stored without text: the reader is behind and {} sheds first", shed->frame.value,
                          shed->trigger.text()));
}

std::uint64_t close_ocr_queue(OcrQueue& queue) {
  std::uint64_t left = 0;
  if (auto held = queue.lock()) {
    held->close();
    while (held->backlog().pop()) ++left;
  }
  queue.signal();
  return left;
}

}  // namespace vesk_daemon
