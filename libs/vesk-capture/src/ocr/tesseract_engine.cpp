// Tesseract 5 as the text-recognition engine: one pass in given languages, and the screen reader
// that reads English first and Chinese only where English did not read.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "line_regions.h"
#include "second_reading.h"
#include "tesseract_reader.h"
#include "vesk_base/unicode.h"
#include "vesk_capture/ocr_tesseract.h"

namespace vesk_capture::ocr {

namespace {

using imp::ReadLine;
using stream::imp::CgImage;

std::vector<Observation> observations_of(std::vector<ReadLine> lines) {
  std::vector<Observation> out;
  out.reserve(lines.size());
  for (auto& line : lines) out.push_back(std::move(line.observation));
  return out;
}

class OnePassEngine final : public Engine {
 public:
  OnePassEngine(std::string languages, std::string datapath) : reader_(std::move(languages), std::move(datapath)) {}

  std::optional<std::vector<Observation>> run(const CgImage& image) override {
    auto lines = reader_.read(image);
    if (!lines) return std::nullopt;
    return observations_of(std::move(*lines));
  }

 private:
  imp::TesseractReader reader_;
};

bool has_cjk(const std::string& text) {
  const std::u32string scalars = vesk_base::unicode::decode(text);
  return std::any_of(scalars.begin(), scalars.end(), vesk_base::unicode::is_ideographic);
}

class ScreenEngine final : public Engine {
 public:
  explicit ScreenEngine(const std::string& datapath)
      : english_(kEnglishLanguage, datapath), all_(kTesseractLanguages, datapath) {}

  std::optional<std::vector<Observation>> run(const CgImage& image) override {
    // A screen mostly in Chinese stays so from one frame to the next: read in all three languages
    // at once, as long as most of what is read is Chinese.
    if (chinese_screen_) {
      auto lines = all_.read(image);
      if (!lines) return std::nullopt;
      const auto chinese = std::count_if(lines->begin(), lines->end(), [](const ReadLine& l) {
        return has_cjk(l.observation.text);
      });
      chinese_screen_ = 2 * static_cast<std::size_t>(chinese) > lines->size();
      return observations_of(std::move(*lines));
    }

    auto english = english_.read(image);
    if (!english) return std::nullopt;

    // The page again in all three languages, with the lines English read blanked out. A line read
    // there in pieces is one line.
    std::vector<std::size_t> routed;
    std::size_t other_script = 0;
    CgImage rest = image;
    for (std::size_t i = 0; i < english->size(); ++i) {
      const ReadLine& line = (*english)[i];
      if (imp::needs_second_reading(line)) {
        routed.push_back(i);
        if (imp::read_as_other_script(line)) ++other_script;
      } else {
        imp::blank(rest, imp::box_of(line.observation, image.width, image.height, 1));
      }
    }
    if (routed.empty()) return observations_of(std::move(*english));
    chinese_screen_ = 2 * other_script > english->size();
    auto again = all_.read(rest);
    if (!again) return std::nullopt;
    if (auto merged = imp::merged_readings(std::move(*english), routed, std::move(*again))) return merged;
    auto whole = all_.read(image);
    if (!whole) return std::nullopt;
    return observations_of(std::move(*whole));
  }

 private:
  imp::TesseractReader english_;
  imp::TesseractReader all_;
  bool chinese_screen_ = false;  // most lines of the last screen were not English
};

}  // namespace

std::unique_ptr<Engine> tesseract_engine(std::string languages, std::string datapath) {
  return std::make_unique<OnePassEngine>(std::move(languages), std::move(datapath));
}

std::unique_ptr<Engine> screen_engine(std::string datapath) { return std::make_unique<ScreenEngine>(datapath); }

}  // namespace vesk_capture::ocr
