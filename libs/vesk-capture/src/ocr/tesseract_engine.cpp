// Tesseract 5 as the text-recognition engine: one pass in given languages, and the screen reader
// that reads English first and Chinese only where English did not read.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "line_regions.h"
#include "read_regions.h"
#include "second_reading.h"
#include "tesseract_reader.h"
#include "vesk_capture/ocr_tesseract.h"

namespace vesk_capture::ocr {

namespace {

using imp::ReadLine;
using Layout = imp::TesseractReader::Layout;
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

  void expect_blocks(bool blocks) override { layout_ = blocks ? Layout::block : Layout::page; }
  std::optional<std::vector<Observation>> find_lines(const CgImage& image) override { return reader_.find_lines(image); }

  std::optional<std::vector<Observation>> run(const CgImage& image) override {
    auto lines = reader_.read(image, layout_);
    if (!lines) return std::nullopt;
    return observations_of(std::move(*lines));
  }

 private:
  imp::TesseractReader reader_;
  Layout layout_ = Layout::page;
};

class ScreenEngine final : public Engine {
 public:
  explicit ScreenEngine(const std::string& datapath)
      : english_(kEnglishLanguage, datapath), all_(kTesseractLanguages, datapath) {}

  void expect_chinese(bool mostly_chinese) override { chinese_screen_ = mostly_chinese; }
  // English tells its own script from others: a line of another script costs it its confidence on
  // the whole line, where a word cut at the end of a sample costs it only that word's. Clearly
  // other: on a page half English, reading English first reads better for about as much.
  std::optional<bool> clearly_other_script(const CgImage& samples) override {
    const auto lines = english_.read(samples, Layout::block);
    if (!lines || lines->empty()) return std::nullopt;
    const auto other = static_cast<std::size_t>(std::count_if(lines->begin(), lines->end(), [](const ReadLine& l) {
      return l.observation.confidence < kEnglishPlausible;
    }));
    return 4 * other >= 3 * lines->size();
  }
  void expect_blocks(bool blocks) override { layout_ = blocks ? Layout::block : Layout::page; }
  // Lines stand where English's layout finds them, whatever their script.
  std::optional<std::vector<Observation>> find_lines(const CgImage& image) override { return english_.find_lines(image); }

  std::optional<std::vector<Observation>> run(const CgImage& image) override {
    // A screen mostly in Chinese stays so from one frame to the next: read in all three languages
    // at once, as long as most of what is read is Chinese.
    if (chinese_screen_) {
      auto lines = all_.read(image, layout_);
      if (!lines) return std::nullopt;
      const auto chinese = std::count_if(lines->begin(), lines->end(), [](const ReadLine& l) {
        return imp::has_ideographs(l.observation.text);
      });
      chinese_screen_ = 2 * static_cast<std::size_t>(chinese) > lines->size();
      return observations_of(std::move(*lines));
    }

    auto english = english_.read(image, layout_);
    if (!english) return std::nullopt;

    // The page again in all three languages, with the lines English read blanked out. A line read
    // there in pieces is one line.
    const std::vector<std::size_t> routed = imp::lines_read_again(*english, layout_ == Layout::block);
    std::size_t other_script = 0;
    CgImage rest = image;
    for (std::size_t i = 0, r = 0; i < english->size(); ++i) {
      const ReadLine& line = (*english)[i];
      if (r < routed.size() && routed[r] == i) {
        ++r;
        if (imp::read_as_other_script(line)) ++other_script;
      } else {
        imp::blank(rest, imp::box_of(line.observation, image.width, image.height, 1));
      }
    }
    if (routed.empty()) return observations_of(std::move(*english));
    chinese_screen_ = 2 * other_script > english->size();
    // With the page's layout even where English read blocks: read as one column, a line mixing
    // Simplified and Traditional characters came out all Simplified.
    auto again = all_.read(rest, Layout::page);
    if (!again) return std::nullopt;
    // A line English read as another script that the second reading did not find: the page
    // without English's lines fell apart differently there. Its rows are read again on their own,
    // which finds it as the whole page does, for the cost of its rows; what is not found there
    // either keeps English's reading, as a whole reading would give it.
    if (const auto missed = imp::missed_other_script(*english, routed, *again); !missed.empty()) {
      std::vector<imp::PixelBox> boxes;
      for (const std::size_t i : missed)
        boxes.push_back(imp::box_of((*english)[i].observation, image.width, image.height, 0));
      const auto rows = imp::rows_around(boxes, image.width, image.height, imp::band_margin(image.height));
      imp::stack_regions(rest, rows, 0, rows_);
      auto found = all_.read(rows_, layout_);
      if (!found) return std::nullopt;
      // Only what stands where a missed line stood: the other lines of those rows are read already.
      for (ReadLine& line : *found) {
        line.observation = imp::placed_back(std::move(line.observation), rows, 0, image.width, image.height);
        const bool on_missed = std::any_of(missed.begin(), missed.end(), [&](std::size_t i) {
          return imp::overlapping(line.observation, (*english)[i].observation);
        });
        if (on_missed) again->push_back(std::move(line));
      }
    }
    return imp::merged_readings(std::move(*english), routed, std::move(*again));
  }

 private:
  imp::TesseractReader english_;
  imp::TesseractReader all_;
  CgImage rows_;  // the rows of missed lines, its memory kept from one read to the next
  bool chinese_screen_ = false;  // most lines of the last screen were not English
  Layout layout_ = Layout::page;  // how the next images lay out their lines
};

}  // namespace

std::unique_ptr<Engine> tesseract_engine(std::string languages, std::string datapath) {
  return std::make_unique<OnePassEngine>(std::move(languages), std::move(datapath));
}

std::unique_ptr<Engine> screen_engine(std::string datapath) { return std::make_unique<ScreenEngine>(datapath); }

}  // namespace vesk_capture::ocr
