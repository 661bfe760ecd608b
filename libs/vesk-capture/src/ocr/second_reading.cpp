// Merging the three-language reading of the lines English was unsure of into English's reading.

#include "second_reading.h"

#include <algorithm>
#include <cassert>
#include <utility>

#include "line_regions.h"
#include "vesk_capture/ocr_tesseract.h"

namespace vesk_capture::ocr::imp {

namespace {

// Area of the overlap of two lines' boxes, as fractions of the image.
double overlap(const Observation& a, const Observation& b) {
  const double w = std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x);
  const double h = std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
  return w > 0 && h > 0 ? w * h : 0.0;
}

// The overlap of two boxes for the area they cover together: 1 for the same box, small for a
// line inside a box much larger than it.
double fit(const Observation& a, const Observation& b) {
  const double shared = overlap(a, b);
  const double both = a.w * a.h + b.w * b.h - shared;
  return both > 0 ? shared / both : 0.0;
}

}  // namespace

std::vector<std::size_t> lines_read_again(const std::vector<ReadLine>& english, bool blocks) {
  std::vector<bool> again(english.size());
  for (std::size_t i = 0; i < english.size(); ++i) again[i] = needs_second_reading(english[i], blocks);
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < english.size(); ++i) {
    const Observation& box = english[i].observation;
    const bool covers_unsure = !again[i] && std::any_of(english.begin(), english.end(), [&](const ReadLine& other) {
      const std::size_t j = static_cast<std::size_t>(&other - english.data());
      const Observation& o = other.observation;
      return again[j] && 2 * overlap(box, o) > o.w * o.h;
    });
    if (again[i] || covers_unsure) out.push_back(i);
  }
  return out;
}

bool overlapping(const Observation& a, const Observation& b) { return overlap(a, b) > 0.0; }

std::vector<std::size_t> missed_other_script(const std::vector<ReadLine>& english,
                                             const std::vector<std::size_t>& routed,
                                             const std::vector<ReadLine>& again) {
  std::vector<std::size_t> out;
  for (const std::size_t i : routed) {
    if (!read_as_other_script(english[i])) continue;
    const bool found = std::any_of(again.begin(), again.end(), [&](const ReadLine& line) {
      return overlapping(line.observation, english[i].observation);
    });
    if (!found) out.push_back(i);
  }
  return out;
}

bool needs_second_reading(const ReadLine& line, bool blocks) {
  return (blocks ? line.observation.confidence : line.least_word_confidence) < kEnglishAccepted;
}

bool read_as_other_script(const ReadLine& line) { return line.least_word_confidence < kEnglishPlausible; }

std::vector<Observation> merged_readings(std::vector<ReadLine> english,
                                                        const std::vector<std::size_t>& routed,
                                                        std::vector<ReadLine> again) {
  assert(std::is_sorted(routed.begin(), routed.end()));
  assert(routed.empty() || routed.back() < english.size());
  // Each line of the second reading takes the place of the routed line it fits best.
  std::vector<std::vector<Observation>> replacing(english.size());
  std::vector<Observation> unplaced;
  for (ReadLine& line : again) {
    std::size_t best = english.size();
    double best_overlap = 0.0;
    for (const std::size_t i : routed) {
      const double o = fit(line.observation, english[i].observation);
      if (o > best_overlap) best = i, best_overlap = o;
    }
    if (best == english.size()) {
      unplaced.push_back(std::move(line.observation));
    } else {
      replacing[best].push_back(std::move(line.observation));
    }
  }
  std::vector<Observation> out;
  for (std::size_t i = 0; i < english.size(); ++i) {
    if (!std::binary_search(routed.begin(), routed.end(), i) || replacing[i].empty()) {
      out.push_back(std::move(english[i].observation));
      continue;
    }
    for (Observation& o : joined_rows(std::move(replacing[i]))) out.push_back(std::move(o));
  }
  for (Observation& o : unplaced) insert_in_reading_order(out, std::move(o));
  return out;
}

}  // namespace vesk_capture::ocr::imp
