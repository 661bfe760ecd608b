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
#include <utility>

#include "line_regions.h"
#include "read_regions.h"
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

// What Tesseract found on an image stays in it until the next; let it go in any case.
struct ClearOnExit {
  tesseract::TessBaseAPI* api;
  ~ClearOnExit() { api->Clear(); }
};

// While alive, Tesseract's layout finds no tables; its setting comes back afterwards.
class WithoutTables {
 public:
  explicit WithoutTables(tesseract::TessBaseAPI* api) : api_(api) {
    api_->GetBoolVariable(kVariable, &saved_);
    api_->SetVariable(kVariable, "0");
  }
  ~WithoutTables() { api_->SetVariable(kVariable, saved_ ? "1" : "0"); }
  WithoutTables(const WithoutTables&) = delete;
  WithoutTables& operator=(const WithoutTables&) = delete;

 private:
  static constexpr const char* kVariable = "textord_tabfind_find_tables";
  tesseract::TessBaseAPI* api_;
  bool saved_ = true;
};

struct TextDelete {
  void operator()(char* text) const noexcept { delete[] text; }
};

// A word of a line as read, with its box in pixels.
struct Word {
  std::string text;
  int left = 0, top = 0, right = 0, bottom = 0;
  float confidence = 0.0f;  // 0..100
};

std::uint32_t clamped(int v, int size) { return static_cast<std::uint32_t>(std::clamp(v, 0, size)); }

ReadLine line_of(std::string text, float confidence, float least, int left, int top, int right, int bottom, int width,
                 int height) {
  return ReadLine{
      .observation =
          Observation{
              .text = std::move(text),
              .confidence = static_cast<double>(confidence) / 100.0,
              .x = static_cast<double>(left) / width,
              .y = static_cast<double>(top) / height,
              .w = static_cast<double>(right - left) / width,
              .h = static_cast<double>(bottom - top) / height,
          },
      .least_word_confidence = static_cast<double>(least) / 100.0,
  };
}

// The runs of `words` (first and last index) between the edges that stand between words of the line
// `box` on `grey`: one run when nothing stands between them.
std::vector<std::pair<std::size_t, std::size_t>> pieces_between_edges(const GreyImage& grey, const std::vector<Word>& words,
                                                                       const PixelBox& box) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  if (words.empty()) return out;
  out.emplace_back(0, 0);
  for (std::size_t i = 1; i < words.size(); ++i) {
    const int from = words[i - 1].right, to = words[i].left;
    if (to > from && edge_between(grey, box, static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(to))) {
      out.emplace_back(i, i);
    } else {
      out.back().second = i;
    }
  }
  return out;
}

// Words [first, last] as one line: their texts with a space between (none where ideographic text
// meets), their boxes joined, their confidence weighted by width.
ReadLine joined_words(const std::vector<Word>& words, std::size_t first, std::size_t last, int width, int height) {
  namespace uni = vesk_base::unicode;
  std::string text;
  int left = words[first].left, top = words[first].top, right = words[first].right, bottom = words[first].bottom;
  double weighted = 0.0, total = 0.0;
  float least = 100.0f;
  for (std::size_t i = first; i <= last; ++i) {
    const Word& w = words[i];
    if (i > first) {
      const std::u32string before = uni::decode(words[i - 1].text), after = uni::decode(w.text);
      const bool tight = (!before.empty() && uni::is_ideographic(before.back())) ||
                         (!after.empty() && uni::is_ideographic(after.front()));
      if (!tight) text += ' ';
    }
    text += w.text;
    left = std::min(left, w.left), top = std::min(top, w.top), right = std::max(right, w.right), bottom = std::max(bottom, w.bottom);
    weighted += double(w.confidence) * (w.right - w.left), total += w.right - w.left;
    least = std::min(least, w.confidence);
  }
  const float confidence = total > 0 ? static_cast<float>(weighted / total) : words[first].confidence;
  return line_of(std::move(text), confidence, least, left, top, right, bottom, width, height);
}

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
  api_ = std::move(api);
  return true;
}

void TesseractReader::set_image(const stream::imp::CgImage& image, Layout layout) {
  grey_into(image, grey_);
  dark_to_light(grey_);
  api_->SetPageSegMode(layout == Layout::block ? tesseract::PSM_SINGLE_BLOCK : tesseract::PSM_AUTO);
  api_->SetImage(grey_.luma.data(), static_cast<int>(image.width), static_cast<int>(image.height), 1,
                 static_cast<int>(image.width));
  api_->SetSourceResolution(kScreenPpi);
}

std::optional<std::vector<ReadLine>> TesseractReader::read(const stream::imp::CgImage& image, Layout layout) {
  if (!readable(image)) return std::nullopt;
  const OneThreadTeams one_thread;
  if (!start()) return std::nullopt;

  const int width = static_cast<int>(image.width);
  const int height = static_cast<int>(image.height);
  set_image(image, layout);
  const GreyImage& grey = grey_;
  const ClearOnExit clear{api_.get()};

  if (api_->Recognize(nullptr) != 0) return std::nullopt;
  // Recognition ran: no iterator means it found nothing (as on a small part with no text in it).
  std::unique_ptr<tesseract::ResultIterator> it(api_->GetIterator());
  if (!it) return std::vector<ReadLine>{};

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
    std::vector<Word> words;
    tesseract::ResultIterator word(*it);
    do {
      if (word.Empty(tesseract::RIL_WORD)) continue;
      Word w;
      std::unique_ptr<char, TextDelete> word_text(word.GetUTF8Text(tesseract::RIL_WORD));
      if (word_text) w.text = word_text.get();
      if (!word.BoundingBox(tesseract::RIL_WORD, &w.left, &w.top, &w.right, &w.bottom)) continue;
      w.confidence = word.Confidence(tesseract::RIL_WORD);
      words.push_back(std::move(w));
    } while (!word.IsAtFinalElement(level, tesseract::RIL_WORD) && word.Next(tesseract::RIL_WORD));
    const auto pieces = pieces_between_edges(grey, words, PixelBox{clamped(left, width), clamped(top, height),
                                                                   clamped(right, width), clamped(bottom, height)});
    if (pieces.size() <= 1) {
      float least = 100.0f;
      for (const Word& w : words) least = std::min(least, w.confidence);
      out.push_back(line_of(std::move(text), it->Confidence(level), least, left, top, right, bottom, width, height));
      continue;
    }
    // A "line" across a window's frame is the rows of two windows side by side: one line each, so
    // that either is found again when only the other window changes.
    for (const auto& [first, last] : pieces) out.push_back(joined_words(words, first, last, width, height));
  } while (it->Next(level));
  return out;
}

std::optional<std::vector<Observation>> TesseractReader::find_lines(const stream::imp::CgImage& image) {
  if (!readable(image)) return std::nullopt;
  const OneThreadTeams one_thread;
  if (!start()) return std::nullopt;
  const int width = static_cast<int>(image.width);
  const int height = static_cast<int>(image.height);
  set_image(image, Layout::page);
  const ClearOnExit clear{api_.get()};
  // Where lines stand is all that is asked: finding tables among them is half the cost of a busy
  // screen's layout, and makes fewer, larger lines of a table's rows.
  const WithoutTables without_tables{api_.get()};
  std::vector<Observation> out;
  // No layout means nothing on the page to lay out.
  std::unique_ptr<tesseract::PageIterator> it(api_->AnalyseLayout());
  if (!it) return out;
  constexpr auto level = tesseract::RIL_TEXTLINE;
  do {
    int left = 0, top = 0, right = 0, bottom = 0;
    if (it->Empty(level) || !it->BoundingBox(level, &left, &top, &right, &bottom)) continue;
    if (right > left && bottom > top)
      out.push_back(line_of({}, 0.0f, 0.0f, left, top, right, bottom, width, height).observation);
  } while (it->Next(level));
  return out;
}

}  // namespace vesk_capture::ocr::imp
