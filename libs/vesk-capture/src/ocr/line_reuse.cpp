// Taking over the lines whose pixels did not change since the last image read of the same screen,
// and reading only the rows around what changed.

#include "vesk_capture/ocr_reuse.h"

#include <algorithm>
#include <cassert>
#include <deque>
#include <utility>

#include "changed_bands.h"
#include "line_regions.h"

namespace vesk_capture::ocr {

namespace {

using stream::imp::CgImage;

// Pages remembered: one for each display of a usual desk, which the recogniser is handed in turn.
constexpr std::size_t kRememberedPages = 3;

// A page read: its luma (a quarter of its pixels' bytes) and the lines read from it.
struct Page {
  imp::GreyImage grey;
  std::vector<Observation> lines;
};

// The lines of `page` that stand on `image`: those whose ink and the context the recogniser saw
// around it are unchanged.
std::vector<bool> standing(const Page& page, const CgImage& image) {
  std::vector<bool> out;
  out.reserve(page.lines.size());
  for (const Observation& line : page.lines) {
    const imp::PixelBox ink = imp::box_of(line, image.width, image.height, 0);
    out.push_back(imp::same_pixels(page.grey, image, imp::box_of(line, image.width, image.height, imp::context_pad(ink))));
  }
  return out;
}

class ReusingEngine final : public Engine {
 public:
  explicit ReusingEngine(std::unique_ptr<Engine> inner) : inner_(std::move(inner)) {}

  std::optional<std::vector<Observation>> run(const CgImage& image) override {
    // The remembered page of this size on which most lines stand: the same screen, most likely.
    auto best = pages_.end();
    std::vector<bool> best_standing;
    std::size_t best_count = 0;
    for (auto it = pages_.begin(); it != pages_.end(); ++it) {
      if (it->grey.width != image.width || it->grey.height != image.height) continue;
      std::vector<bool> s = standing(*it, image);
      const auto count = static_cast<std::size_t>(std::count(s.begin(), s.end(), true));
      if (best == pages_.end() || count > best_count) best = it, best_standing = std::move(s), best_count = count;
    }
    // A page on which no line stands is another screen's (unless both are empty and the same).
    const bool none_stand = best != pages_.end() && best_count == 0 &&
                            !(best->lines.empty() && imp::same_pixels(best->grey, image, {0, 0, image.width, image.height}));
    if (best == pages_.end() || none_stand) return read_whole(image);
    Page page = std::move(*best);
    pages_.erase(best);

    std::vector<Observation> kept;
    std::vector<imp::PixelBox> stale;
    // The buffers are the engine's, kept from frame to frame: fresh pages for every frame cost
    // more than copying into them.
    CgImage& rest = rest_;
    rest.width = image.width;
    rest.height = image.height;
    rest.bytes_per_row = image.bytes_per_row;
    rest.bgra.assign(image.bgra.begin(), image.bgra.end());
    for (std::size_t i = 0; i < page.lines.size(); ++i) {
      if (!best_standing[i]) {
        const imp::PixelBox ink = imp::box_of(page.lines[i], image.width, image.height, 0);
        stale.push_back(imp::box_of(page.lines[i], image.width, image.height, imp::context_pad(ink)));
        continue;
      }
      imp::blank(rest, imp::box_of(page.lines[i], image.width, image.height, 1));
      kept.push_back(std::move(page.lines[i]));
    }
    if (kept.size() == page.lines.size() && imp::same_pixels(page.grey, image, {0, 0, image.width, image.height})) {
      remember(Page{std::move(page.grey), kept});
      return kept;
    }
    // Only the rows around what changed are read, with the lines that stand blanked out.
    const auto bands = imp::changed_bands(page.grey, image, stale, imp::band_margin(image.height));
    assert(!bands.empty());  // the image differs from the page somewhere, or a line does not stand
    imp::stack_rows(rest, bands, stack_);
    auto fresh = inner_->run(stack_);
    if (!fresh) return std::nullopt;  // the page is forgotten: the next image of it is read whole
    for (Observation& line : *fresh) imp::insert_in_reading_order(kept, imp::placed_back(std::move(line), bands, image.height));
    imp::grey_into(image, page.grey);
    remember(Page{std::move(page.grey), kept});
    return kept;
  }

 private:
  std::optional<std::vector<Observation>> read_whole(const CgImage& image) {
    auto lines = inner_->run(image);
    if (lines) remember(Page{imp::grey_of(image), *lines});
    return lines;
  }

  void remember(Page page) {
    pages_.push_front(std::move(page));
    if (pages_.size() > kRememberedPages) pages_.pop_back();
  }

  std::unique_ptr<Engine> inner_;
  std::deque<Page> pages_;  // the most recently read first
  CgImage rest_;            // the image with the lines that stand blanked out
  CgImage stack_;           // the rows of `rest_` read again
};

}  // namespace

std::unique_ptr<Engine> reusing_engine(std::unique_ptr<Engine> inner) {
  return std::make_unique<ReusingEngine>(std::move(inner));
}

}  // namespace vesk_capture::ocr
