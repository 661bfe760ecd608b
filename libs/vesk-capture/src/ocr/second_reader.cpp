// The second reader's thread: takes one image at a time, reads it, hands the result back.

#include "second_reader.h"

#include <pthread.h>

#include <cassert>
#include <system_error>
#include <utility>

namespace vesk_capture::ocr::imp {

namespace {

// What `engine` read of `image`, or what it raised.
std::pair<std::optional<std::vector<Observation>>, std::exception_ptr> read_caught(Engine& engine,
                                                                                  const stream::imp::CgImage& image) {
  try {
    return {engine.run(image), nullptr};
  } catch (...) {
    return {std::nullopt, std::current_exception()};
  }
}

}  // namespace

SecondReader::SecondReader(std::unique_ptr<Engine> engine) : engine_(std::move(engine)) {}

SecondReader::~SecondReader() {
  {
    std::unique_lock lock(mutex_);
    // An image handed over is read to the end: the caller's buffer outlives this object.
    changed_.wait(lock, [&] { return image_ == nullptr; });
    stop_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void SecondReader::start(const stream::imp::CgImage& image) {
  {
    std::lock_guard lock(mutex_);
    assert(!reading_);
    image_ = &image;
    reading_ = true;
    result_.reset();
    failure_ = nullptr;
  }
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread([this] {
        ::pthread_setname_np(::pthread_self(), "vesk-ocr-2");
        serve();
      });
    } catch (const std::system_error&) {
      // No thread to be had: the image is read here, and `wait` finds it read.
      auto [lines, failure] = read_caught(*engine_, image);
      std::lock_guard lock(mutex_);
      result_ = std::move(lines);
      failure_ = failure;
      image_ = nullptr;
      return;
    }
  }
  changed_.notify_all();
}

std::optional<std::vector<Observation>> SecondReader::wait() {
  std::unique_lock lock(mutex_);
  assert(reading_);
  changed_.wait(lock, [&] { return image_ == nullptr; });
  reading_ = false;
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
  return std::move(result_);
}

void SecondReader::serve() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stop_ || image_ != nullptr; });
    if (image_ == nullptr) return;  // stopping, nothing left to read
    const stream::imp::CgImage& image = *image_;
    lock.unlock();
    auto [lines, failure] = read_caught(*engine_, image);
    lock.lock();
    result_ = std::move(lines);
    failure_ = failure;
    image_ = nullptr;
    changed_.notify_all();
  }
}

}  // namespace vesk_capture::ocr::imp
