#pragma once
// A second reader on a thread of its own: it reads one image while the caller reads another, so
// that the rows of one frame are read on two cores.

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "vesk_capture/frame_image.h"
#include "vesk_capture/ocr.h"

namespace vesk_capture::ocr::imp {

class SecondReader {
 public:
  // `engine` reads on the reader's thread only, which starts on the first image.
  explicit SecondReader(std::unique_ptr<Engine> engine);
  // Waits for the image being read, then ends the thread.
  ~SecondReader();
  SecondReader(const SecondReader&) = delete;
  SecondReader& operator=(const SecondReader&) = delete;

  // The engine, for what it is told between images (never while one is being read).
  Engine& engine() { return *engine_; }

  // Starts reading `image`, which must stay as it is until `wait` returns. One image at a time.
  void start(const stream::imp::CgImage& image);
  // What the engine read of the image started last; raises what the engine raised.
  std::optional<std::vector<Observation>> wait();

 private:
  void serve();

  std::unique_ptr<Engine> engine_;
  std::mutex mutex_;  // guards the fields below it
  std::condition_variable changed_;
  const stream::imp::CgImage* image_ = nullptr;  // the image to read; null when none waits
  bool reading_ = false;                         // an image was handed over and its result not yet taken
  std::optional<std::vector<Observation>> result_;
  std::exception_ptr failure_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace vesk_capture::ocr::imp
