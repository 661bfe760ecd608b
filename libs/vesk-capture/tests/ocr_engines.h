#pragma once
// Engines for the recognition tests: one that records what the recogniser is given and answers,
// behind a reusing engine, and Tesseract's English model loaded once per suite.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "vesk_capture/ocr.h"
#include "vesk_capture/ocr_reuse.h"
#include "vesk_capture/ocr_tesseract.h"

namespace vesk_capture::ocr::test_engines {

using stream::imp::CgImage;

// Passes images to `inner` and keeps what it was given, on which thread, what it was told of the
// screen's script, and what it answered. With `finds_lines`, it also finds lines without reading
// them as `inner` does (and counts how often); without, it cannot, and a page not seen before is
// read whole.
class Recording final : public Engine {
 public:
  explicit Recording(Engine& inner, bool finds_lines = false) : inner_(inner), finds_lines_(finds_lines) {}
  std::optional<std::vector<Observation>> find_lines(const CgImage& image) override {
    if (!finds_lines_) return std::nullopt;
    ++finds;
    return inner_.find_lines(image);
  }
  void expect_chinese(bool chinese) override {
    told_chinese = chinese;
    inner_.expect_chinese(chinese);
  }
  std::optional<bool> clearly_other_script(const CgImage& samples) override {
    ++guesses;
    return inner_.clearly_other_script(samples);
  }
  std::optional<std::vector<Observation>> run(const CgImage& image) override {
    images.push_back(image);
    threads.push_back(std::this_thread::get_id());
    chinese_at_run.push_back(told_chinese);
    auto lines = inner_.run(image);
    answers.push_back(lines);
    return lines;
  }
  std::vector<CgImage> images;
  std::vector<std::thread::id> threads;  // where each was read
  std::vector<std::optional<bool>> chinese_at_run;  // what it had last been told when each was read
  std::vector<std::optional<std::vector<Observation>>> answers;
  std::optional<bool> told_chinese;
  int finds = 0;
  int guesses = 0;

 private:
  Engine& inner_;
  bool finds_lines_;
};

// A reusing engine over `inner`, and what `inner` was given and answered through it.
struct Watched {
  explicit Watched(Engine& inner) {
    auto recording = std::make_unique<Recording>(inner);
    seen = recording.get();
    engine = reusing_engine(std::move(recording));
  }
  std::unique_ptr<Engine> engine;
  Recording* seen = nullptr;  // owned by `engine`
};

// A suite whose tests share Tesseract's English model, which is costly to load.
class EnglishSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { english_ = tesseract_engine("eng").release(); }
  static void TearDownTestSuite() {
    delete english_;
    english_ = nullptr;
  }
  static inline Engine* english_ = nullptr;
};

}  // namespace vesk_capture::ocr::test_engines
