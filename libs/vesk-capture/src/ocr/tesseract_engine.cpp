// Tesseract 5 as the text-recognition engine.

#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vesk_base/log.h"
#include "vesk_capture/ocr_tesseract.h"

namespace vesk_capture::ocr {

namespace {

// Screens are read at about this density; Tesseract guesses worse without it.
constexpr int kScreenPpi = 96;

// While alive, every OpenMP parallel region this thread starts runs as a team of one, and the
// thread's own setting comes back afterwards. Tesseract asks for teams of a fixed size in its
// parallel regions (which omp_set_num_threads does not limit); on a loaded machine those teams wait
// on one another for tens of seconds a frame. With no active level left, each region runs on the
// calling thread alone: one thread per engine.
class OneThreadTeams {
 public:
  OneThreadTeams() : saved_(omp_get_max_active_levels()) { omp_set_max_active_levels(0); }
  ~OneThreadTeams() { omp_set_max_active_levels(saved_); }
  OneThreadTeams(const OneThreadTeams&) = delete;
  OneThreadTeams& operator=(const OneThreadTeams&) = delete;

 private:
  int saved_;
};

struct TextDelete {
  void operator()(char* text) const noexcept { delete[] text; }
};

// Luma of premultiplied BGRA; screen pixels are opaque, so alpha plays no part.
std::vector<std::uint8_t> to_grey(const stream::imp::CgImage& image) {
  std::vector<std::uint8_t> grey(std::size_t{image.width} * image.height);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    const std::uint8_t* row = image.bgra.data() + y * image.bytes_per_row;
    std::uint8_t* out = grey.data() + std::size_t{y} * image.width;
    for (std::uint32_t x = 0; x < image.width; ++x) {
      const std::uint8_t* px = row + std::size_t{x} * 4;
      out[x] = static_cast<std::uint8_t>((px[0] * 29u + px[1] * 150u + px[2] * 77u) >> 8);
    }
  }
  return grey;
}

class TesseractEngine final : public Engine {
 public:
  TesseractEngine(std::string languages, std::string datapath)
      : languages_(std::move(languages)), datapath_(std::move(datapath)) {}

  ~TesseractEngine() override {
    if (api_) api_->End();
  }

  std::optional<std::vector<Observation>> run(const stream::imp::CgImage& image) override {
    if (image.width == 0 || image.height == 0 || image.bytes_per_row < std::size_t{image.width} * 4 ||
        image.bgra.size() < image.bytes_per_row * (image.height - 1) + std::size_t{image.width} * 4) {
      return std::nullopt;
    }
    if (image.width > INT32_MAX || image.height > INT32_MAX) return std::nullopt;
    const OneThreadTeams one_thread;
    if (!start()) return std::nullopt;

    const int width = static_cast<int>(image.width);
    const int height = static_cast<int>(image.height);
    const std::vector<std::uint8_t> grey = to_grey(image);
    api_->SetImage(grey.data(), width, height, 1, width);
    api_->SetSourceResolution(kScreenPpi);
    // Recognition results stay in the engine until the next image; let them go in any case.
    struct ClearOnExit {
      tesseract::TessBaseAPI* api;
      ~ClearOnExit() { api->Clear(); }
    } clear{api_.get()};

    if (api_->Recognize(nullptr) != 0) return std::nullopt;
    std::unique_ptr<tesseract::ResultIterator> it(api_->GetIterator());
    if (!it) return std::nullopt;

    std::vector<Observation> out;
    constexpr auto level = tesseract::RIL_TEXTLINE;
    do {
      if (it->Empty(level)) continue;
      std::unique_ptr<char, TextDelete> raw(it->GetUTF8Text(level));
      if (!raw) continue;
      std::string text(raw.get());
      // Tesseract ends every line with a line break of its own, and the last line of a paragraph
      // with two; none of them is part of the text read.
      while (!text.empty() && text.back() == '\n') text.pop_back();
      int left = 0, top = 0, right = 0, bottom = 0;
      if (!it->BoundingBox(level, &left, &top, &right, &bottom)) continue;
      out.push_back(Observation{
          .text = std::move(text),
          .confidence = static_cast<double>(it->Confidence(level)) / 100.0,
          .x = static_cast<double>(left) / width,
          .y = static_cast<double>(top) / height,
          .w = static_cast<double>(right - left) / width,
          .h = static_cast<double>(bottom - top) / height,
      });
    } while (it->Next(level));
    return out;
  }

 private:
  bool start() {
    if (api_) return true;
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    // Tesseract's own diagnostics would otherwise land in the daemon's log stream.
    api->SetVariable("debug_file", "/dev/null");
    const char* path = datapath_.empty() ? nullptr : datapath_.c_str();
    if (api->Init(path, languages_.c_str(), tesseract::OEM_LSTM_ONLY) != 0) {
      if (!start_failure_logged_) {
        vesk_base::log::warn("text recognition engine could not start", {{"languages", languages_}});
        start_failure_logged_ = true;
      }
      return false;
    }
    api->SetPageSegMode(tesseract::PSM_AUTO);
    api_ = std::move(api);
    return true;
  }

  std::string languages_;
  std::string datapath_;
  std::unique_ptr<tesseract::TessBaseAPI> api_;
  bool start_failure_logged_ = false;
};

}  // namespace

std::unique_ptr<Engine> tesseract_engine(std::string languages, std::string datapath) {
  return std::make_unique<TesseractEngine>(std::move(languages), std::move(datapath));
}

}  // namespace vesk_capture::ocr
