// Taking over the lines whose pixels stand unchanged, in place or moved, since the last image read
// of the same screen, and reading only the rows around what is new.

#include "vesk_capture/ocr_reuse.h"

#include <algorithm>
#include <cassert>
#include <deque>
#include <utility>

#include "read_regions.h"
#include "line_moves.h"
#include "line_regions.h"
#include "second_reader.h"

namespace vesk_capture::ocr {

namespace {

using stream::imp::CgImage;

// Pages remembered: one for each display of a usual desk, which the recogniser is handed in turn.
constexpr std::size_t kRememberedPages = 3;

// Rows of the tallest stack of regions read at once: Tesseract keeps a page's coordinates in 16
// bits and reads nothing of a taller image.
constexpr std::uint64_t kTallestStack = 32000;

// How the script of a page not read before is told: the starts of two neighbouring lines at each of
// this many places, each this many line heights long (a word or two, three ideographs); shorter
// lines tell too little.
constexpr std::size_t kSamplePlaces = 4;
constexpr std::uint32_t kSampleLength = 3;

// A page read: its luma (a quarter of its pixels' bytes), the same with its lines blanked out, and
// the lines read from it. What is new on the next image is what its blanked luma does not hold: a
// line that scrolled away or was deleted leaves nothing to read behind.
struct Page {
  imp::GreyImage grey;
  imp::GreyImage blanked;
  std::vector<Observation> lines;
};

// `grey` with `lines` blanked out, in `out` (whose memory is reused).
void blank_lines(const imp::GreyImage& grey, const std::vector<Observation>& lines, imp::GreyImage& out) {
  out.width = grey.width;
  out.height = grey.height;
  out.luma.assign(grey.luma.begin(), grey.luma.end());
  for (const Observation& line : lines) imp::blank(out, imp::box_of(line, grey.width, grey.height, 1));
}

class ReusingEngine final : public Engine {
 public:
  ReusingEngine(std::unique_ptr<Engine> inner, std::unique_ptr<Engine> second)
      : inner_(std::move(inner)), second_(second ? std::make_unique<imp::SecondReader>(std::move(second)) : nullptr) {}

  std::optional<std::vector<Observation>> run(const CgImage& image) override {
    imp::grey_into(image, now_);
    // The remembered page of this size on which most lines stand, in place or moved: the same
    // screen, most likely.
    auto best = pages_.end();
    imp::Placement placement;
    std::size_t best_count = 0;
    for (auto it = pages_.begin(); it != pages_.end(); ++it) {
      if (it->grey.width != image.width || it->grey.height != image.height) continue;
      imp::Placement p = imp::place_lines(it->grey, it->lines, now_);
      const auto count = static_cast<std::size_t>(
          std::count_if(p.shifts.begin(), p.shifts.end(), [](const auto& s) { return s.has_value(); }));
      if (best == pages_.end() || count > best_count) best = it, placement = std::move(p), best_count = count;
    }
    // A page on which no line stands is another screen's (unless both are empty and the same).
    const bool none_stand = best != pages_.end() && best_count == 0 && !(best->lines.empty() && best->grey.luma == now_.luma);
    if (best == pages_.end() || none_stand) return read_whole(image);
    Page page = std::move(*best);
    pages_.erase(best);

    // The lines found take their new places; those not found are read again where something new
    // stands in their place, whole.
    std::vector<Observation> kept;
    std::vector<std::size_t> lost;
    for (std::size_t i = 0; i < page.lines.size(); ++i) {
      if (const auto& shift = placement.shifts[i]) {
        kept.push_back(imp::moved(std::move(page.lines[i]), *shift, image.width, image.height));
      } else {
        lost.push_back(i);
      }
    }
    imp::GreyImage blanked;
    blank_lines(now_, kept, blanked);
    // What is read again: what is new, and where a line stood that is not found whole.
    const imp::TextScale scale = imp::scale_of(page.lines, image.height);
    std::vector<imp::PixelBox> boxes = imp::new_pixel_boxes(page.blanked, blanked, placement.moves, scale);
    boxes.insert(boxes.end(), placement.ink_found_at.begin(), placement.ink_found_at.end());
    for (const std::size_t i : lost) {
      const imp::PixelBox box = imp::box_of(page.lines[i], image.width, image.height, 0);
      if (imp::changed_within(page.blanked, blanked, placement.moves, box)) boxes.push_back(box);
    }
    // New pixels that hold no text (a faint mark, a change of shade) leave nothing to read.
    const auto regions = imp::read_regions(now_, std::move(boxes), scale);
    if (!regions.empty()) {
      // A line that stands mostly inside a region is read again with the rest of its run of text,
      // so that a command and what is typed after it read as one line, and the pieces a page's
      // layout made of a row become one.
      std::vector<Observation> inside;
      std::erase_if(kept, [&](Observation& line) {
        const bool in = std::any_of(regions.begin(), regions.end(), [&](const imp::PixelBox& r) {
          return imp::mostly_inside(line, r, image.width, image.height);
        });
        if (in) inside.push_back(std::move(line));
        return in;
      });
      // Only the regions are read, with the lines kept blanked out. The buffers are the engine's,
      // kept from frame to frame: fresh pages for every frame cost more than copying into them.
      rest_.width = image.width;
      rest_.height = image.height;
      rest_.bytes_per_row = image.bytes_per_row;
      rest_.bgra.assign(image.bgra.begin(), image.bgra.end());
      for (const Observation& line : kept) imp::blank(rest_, imp::box_of(line, image.width, image.height, 1));
      // The screen's script is the page's, not that of the few rows read.
      const auto chinese = static_cast<std::size_t>(std::count_if(
          kept.begin(), kept.end(), [](const Observation& line) { return imp::has_ideographs(line.text); }));
      if (!kept.empty()) {
        inner_->expect_chinese(2 * chinese > kept.size());
        if (second_) second_->engine().expect_chinese(2 * chinese > kept.size());
      }
      auto fresh = read_parts(rest_, regions, imp::areas_of(regions), scale);
      if (!fresh) return std::nullopt;  // the page is forgotten: the next image of it is read whole
      // What is read now takes the place of the lines it covers: pieces a page's layout made of a
      // row, found again beside the row read whole, would otherwise claim its pixels next time. A
      // line read again that the new reading did not find stands as it was: its pixels did not
      // change, and nothing is lost when the recogniser finds less in a part than on the page.
      // Only a reading of the same row takes a line's place: a "line" several rows tall (a frame
      // caught while a window redrew) takes no one's.
      const auto covered = [&](const Observation& line) {
        return std::any_of(fresh->begin(), fresh->end(), [&](const Observation& read) {
          return read.h <= 1.5 * line.h &&
                 imp::mostly_inside(line, imp::box_of(read, image.width, image.height, 0), image.width, image.height);
        });
      };
      std::erase_if(kept, covered);
      for (Observation& line : inside)
        if (!covered(line)) imp::insert_in_reading_order(kept, std::move(line));
      for (Observation& line : *fresh) imp::insert_in_reading_order(kept, std::move(line));
    }
    std::swap(page.grey, now_);
    remember(std::move(page.grey), kept);
    return kept;
  }

 private:
  // A page not seen before. Where the engine can find its lines without reading them, they are read
  // as parts, as what changed on a page is, split between the two readers: read whole by one
  // reader, a busy screen takes seconds while frames keep coming. A line of a whole reading that
  // joined two windows' rows is then two.
  std::optional<std::vector<Observation>> read_whole(const CgImage& image) {
    std::optional<std::vector<Observation>> lines;
    if (auto found = inner_->find_lines(image)) {
      const imp::TextScale scale = imp::scale_of(*found, image.height);
      std::vector<imp::PixelBox> boxes;
      boxes.reserve(found->size());
      for (const Observation& line : *found) boxes.push_back(imp::box_of(line, image.width, image.height, 0));
      const auto regions = imp::read_regions(now_, std::move(boxes), scale);
      // What a region costs to read is the length of the lines in it.
      std::vector<std::uint64_t> costs(regions.size(), 0);
      for (const Observation& line : *found)
        for (std::size_t i = 0; i < regions.size(); ++i)
          if (imp::mostly_inside(line, regions[i], image.width, image.height)) {
            costs[i] += static_cast<std::uint64_t>(line.w * image.width);
            break;
          }
      if (!regions.empty()) guess_script(image, *found, scale);
      lines = regions.empty() ? std::vector<Observation>{} : read_parts(image, regions, costs, scale);
    } else {
      lines = inner_->run(image);
    }
    if (!lines) return lines;
    remember(now_, *lines);
    return lines;
  }

  // Tells both readers the script of a page not read before, from the starts of a few of the lines
  // `found` on it: read in English first, a page of another script would be read twice. The lines
  // sampled are two neighbours at each of a few places over the page, so that lines of two scripts
  // taking turns are sampled as they stand.
  void guess_script(const CgImage& image, const std::vector<Observation>& found, const imp::TextScale& scale) {
    std::vector<imp::PixelBox> lines;
    for (const Observation& line : found) {
      const imp::PixelBox box = imp::box_of(line, image.width, image.height, 0);
      if (box.right - box.left >= kSampleLength * scale.line_height) lines.push_back(box);
    }
    const std::size_t places = std::min(kSamplePlaces, lines.size() / 2);
    if (places == 0) return;
    std::vector<imp::PixelBox> samples;
    for (std::size_t p = 0; p < places; ++p) {
      // The middle two of the p-th of `places` runs of lines, each two lines long at least.
      const std::size_t begin = p * lines.size() / places, end = (p + 1) * lines.size() / places;
      assert(end - begin >= 2);
      const std::size_t first = begin + (end - begin - 2) / 2;
      for (std::size_t i = first; i < first + 2; ++i) {
        imp::PixelBox box = lines[i];
        box.right = std::min(box.right, box.left + kSampleLength * scale.line_height);
        samples.push_back(box);
      }
    }
    // Stacked in order down the page, as each part's regions are.
    std::sort(samples.begin(), samples.end(), [](const imp::PixelBox& a, const imp::PixelBox& b) {
      return a.top != b.top ? a.top < b.top : a.left < b.left;
    });
    imp::stack_regions(image, samples, scale.margin(), stack_);
    const auto other = inner_->clearly_other_script(stack_);
    if (!other) return;
    inner_->expect_chinese(*other);
    if (second_) second_->engine().expect_chinese(*other);
  }

  // The lines in `regions` of `page`, stacked and read, with their boxes on the page: split between
  // the two readers, as evenly as the regions' `costs` allow, when there is a second one and two
  // regions or more.
  std::optional<std::vector<Observation>> read_parts(const CgImage& page, const std::vector<imp::PixelBox>& regions,
                                                     const std::vector<std::uint64_t>& costs,
                                                     const imp::TextScale& scale) {
    assert(costs.size() == regions.size());
    // Too many separate runs of text for one stack (a thousand or so): read in turns, each split
    // between the readers as usual.
    if (regions.size() > 1 && imp::stacked_height(regions, scale.margin()) > kTallestStack) {
      const auto half = static_cast<std::ptrdiff_t>(regions.size() / 2);
      auto lines = read_parts(page, {regions.begin(), regions.begin() + half}, {costs.begin(), costs.begin() + half}, scale);
      if (!lines) return lines;
      auto rest = read_parts(page, {regions.begin() + half, regions.end()}, {costs.begin() + half, costs.end()}, scale);
      if (!rest) return rest;
      for (Observation& line : *rest) imp::insert_in_reading_order(*lines, std::move(line));
      return lines;
    }
    const std::size_t cut = second_ ? imp::split_between(costs) : 0;
    const auto middle = regions.begin() + static_cast<std::ptrdiff_t>(cut == 0 ? regions.size() : cut);
    const std::vector<imp::PixelBox> mine(regions.begin(), middle);
    const std::vector<imp::PixelBox> theirs(middle, regions.end());
    imp::stack_regions(page, mine, scale.margin(), stack_);
    inner_->expect_blocks(imp::blocks_only(mine, scale));
    if (theirs.empty()) {
      auto lines = inner_->run(stack_);
      if (lines)
        for (Observation& line : *lines) line = imp::placed_back(std::move(line), mine, scale.margin(), page.width, page.height);
      return lines;
    }
    imp::stack_regions(page, theirs, scale.margin(), other_stack_);
    second_->engine().expect_blocks(imp::blocks_only(theirs, scale));
    second_->start(other_stack_);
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
    } collect{*second_};
    auto my_lines = inner_->run(stack_);
    collect.done = true;
    auto their_lines = second_->wait();
    if (!my_lines || !their_lines) return std::nullopt;
    std::vector<Observation> out;
    for (Observation& line : *my_lines) out.push_back(imp::placed_back(std::move(line), mine, scale.margin(), page.width, page.height));
    for (Observation& line : *their_lines)
      imp::insert_in_reading_order(out, imp::placed_back(std::move(line), theirs, scale.margin(), page.width, page.height));
    return out;
  }

  // Keeps `lines` read on `grey` as the page to compare the next images of its screen with. A
  // column of characters read down (a "line" taller than three of the page's lines and narrower
  // than tall, as the first character of every row of a log) is no line to take over: as its window
  // scrolls it never stands whole again, and its pixels, blanked as a line's, would stand as new and
  // have the whole window read again every frame. It is left on the page as pixels.
  void remember(imp::GreyImage grey, std::vector<Observation> lines) {
    const imp::TextScale scale = imp::scale_of(lines, grey.height);
    std::erase_if(lines, [&](const Observation& line) {
      const double h = line.h * grey.height;
      return h > 3.0 * scale.line_height && line.w * grey.width < h;
    });
    Page page{std::move(grey), {}, std::move(lines)};
    blank_lines(page.grey, page.lines, page.blanked);
    pages_.push_front(std::move(page));
    if (pages_.size() > kRememberedPages) pages_.pop_back();
  }

  std::unique_ptr<Engine> inner_;
  std::deque<Page> pages_;  // the most recently read first
  imp::GreyImage now_;      // the luma of the image being read
  CgImage rest_;            // the image with the lines found blanked out
  CgImage stack_;           // the regions of `rest_` read again by `inner_`
  CgImage other_stack_;     // the regions of `rest_` read by `second_`
  // Declared last, so that it goes first: it may be reading `other_stack_`.
  std::unique_ptr<imp::SecondReader> second_;
};

}  // namespace

std::unique_ptr<Engine> reusing_engine(std::unique_ptr<Engine> inner, std::unique_ptr<Engine> second) {
  return std::make_unique<ReusingEngine>(std::move(inner), std::move(second));
}

}  // namespace vesk_capture::ocr
