// Reading an image's upper and lower rows on two threads at once.

#include "vesk_capture/ocr_two_readers.h"

#include <utility>

#include "changed_bands.h"
#include "line_regions.h"
#include "row_split.h"
#include "second_reader.h"

namespace vesk_capture::ocr {

namespace {

using stream::imp::CgImage;

class TwoReaders final : public Engine {
 public:
  TwoReaders(std::unique_ptr<Engine> first, std::unique_ptr<Engine> second)
      : first_(std::move(first)), second_(std::move(second)) {}

  std::optional<std::vector<Observation>> run(const CgImage& image) override {
    const auto split = imp::split_rows(image, imp::band_margin(image.height));
    if (!split) return first_->run(image);
    imp::stack_rows(image, {split->upper}, upper_);
    imp::stack_rows(image, {split->lower}, lower_);
    second_.start(lower_);
    // The second reader is waited for whatever this one does: it reads from this engine's buffer.
    struct Collect {
      imp::SecondReader& reader;
      bool done = false;
      ~Collect() {
        if (done) return;
        try {
          reader.wait();
        } catch (...) {
          // What it raised goes with the failure already on its way.
        }
      }
    } collect{second_};
    auto upper = first_->run(upper_);
    collect.done = true;
    auto lower = second_.wait();
    if (!upper || !lower) return std::nullopt;
    std::vector<Observation> out;
    for (Observation& line : *upper) {
      line = imp::placed_back(std::move(line), {split->upper}, image.height);
      if (imp::on_its_side(line, true, split->cut, image.height)) out.push_back(std::move(line));
    }
    for (Observation& line : *lower) {
      line = imp::placed_back(std::move(line), {split->lower}, image.height);
      if (imp::on_its_side(line, false, split->cut, image.height)) imp::insert_in_reading_order(out, std::move(line));
    }
    return out;
  }

 private:
  std::unique_ptr<Engine> first_;
  CgImage upper_;  // the rows `first_` reads, its memory kept from one image to the next
  CgImage lower_;  // the rows the second reader reads
  // Declared last, so that it goes first: it may still be reading `lower_`.
  imp::SecondReader second_;
};

}  // namespace

std::unique_ptr<Engine> two_readers(std::unique_ptr<Engine> first, std::unique_ptr<Engine> second) {
  return std::make_unique<TwoReaders>(std::move(first), std::move(second));
}

}  // namespace vesk_capture::ocr
