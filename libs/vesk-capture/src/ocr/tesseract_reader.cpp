// Tesseract 5 reading one page in one set of languages.

#include "tesseract_reader.h"

#include <leptonica/allheaders.h>
#include <omp.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <mutex>
#include <string_view>

#include "line_regions.h"
#include "vesk_base/log.h"
#include "vesk_base/unicode.h"

namespace vesk_capture::ocr::imp {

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

// Leptonica's messages (it complains, for one, of the bounds of pictures Tesseract finds at an
// image's edge) would land on standard error outside the log's line format: they go to the log, at
// the debug level, as its other diagnostics do.
void route_library_messages() {
  static std::once_flag routed;
  std::call_once(routed, [] {
    leptSetStderrHandler([](const char* text) {
      std::string_view message = text != nullptr ? text : "";
      while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.remove_suffix(1);
      vesk_base::log::debug("text recognition library message", {{"text", std::string(message)}});
    });
  });
}

struct TextDelete {
  void operator()(char* text) const noexcept { delete[] text; }
};

bool readable(const stream::imp::CgImage& image) {
  return image.width != 0 && image.height != 0 && image.bytes_per_row >= std::size_t{image.width} * 4 &&
         image.bgra.size() >= image.bytes_per_row * (image.height - 1) + std::size_t{image.width} * 4 &&
         image.width <= INT32_MAX && image.height <= INT32_MAX;
}

}  // namespace

TesseractReader::TesseractReader(std::string languages, std::string datapath)
    : languages_(std::move(languages)), datapath_(std::move(datapath)) {}

TesseractReader::~TesseractReader() {
  if (api_) api_->End();
}

bool TesseractReader::start() {
  if (api_) return true;
  route_library_messages();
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

std::optional<std::vector<ReadLine>> TesseractReader::read(const stream::imp::CgImage& image) {
  if (!readable(image)) return std::nullopt;
  const OneThreadTeams one_thread;
  if (!start()) return std::nullopt;

  const int width = static_cast<int>(image.width);
  const int height = static_cast<int>(image.height);
  grey_into(image, grey_);
  dark_to_light(grey_);
  const GreyImage& grey = grey_;
  api_->SetImage(grey.luma.data(), width, height, 1, width);
  api_->SetSourceResolution(kScreenPpi);
  // Recognition results stay in the engine until the next image; let them go in any case.
  struct ClearOnExit {
    tesseract::TessBaseAPI* api;
    ~ClearOnExit() { api->Clear(); }
  } clear{api_.get()};

  if (api_->Recognize(nullptr) != 0) return std::nullopt;
  std::unique_ptr<tesseract::ResultIterator> it(api_->GetIterator());
  if (!it) return std::nullopt;

  std::vector<ReadLine> out;
  constexpr auto level = tesseract::RIL_TEXTLINE;
  do {
    if (it->Empty(level)) continue;
    std::unique_ptr<char, TextDelete> raw(it->GetUTF8Text(level));
    if (!raw) continue;
    std::string text(raw.get());
    // Tesseract ends every line with a line break of its own, and the last line of a paragraph
    // with two; none of them is part of the text read.
    while (!text.empty() && text.back() == '\n') text.pop_back();
    // A "line" with no text is no line: Tesseract reports one over a picture or a whole light
    // window, and its box would hide the lines under it from what is done with the reading.
    if (vesk_base::unicode::is_blank(text)) continue;
    int left = 0, top = 0, right = 0, bottom = 0;
    if (!it->BoundingBox(level, &left, &top, &right, &bottom)) continue;
    float least = 100.0f;
    tesseract::ResultIterator words(*it);
    do {
      if (!words.Empty(tesseract::RIL_WORD)) least = std::min(least, words.Confidence(tesseract::RIL_WORD));
    } while (!words.IsAtFinalElement(level, tesseract::RIL_WORD) && words.Next(tesseract::RIL_WORD));
    out.push_back(ReadLine{
        .observation =
            Observation{
                .text = std::move(text),
                .confidence = static_cast<double>(it->Confidence(level)) / 100.0,
                .x = static_cast<double>(left) / width,
                .y = static_cast<double>(top) / height,
                .w = static_cast<double>(right - left) / width,
                .h = static_cast<double>(bottom - top) / height,
            },
        .least_word_confidence = static_cast<double>(least) / 100.0,
    });
  } while (it->Next(level));
  return out;
}

}  // namespace vesk_capture::ocr::imp
