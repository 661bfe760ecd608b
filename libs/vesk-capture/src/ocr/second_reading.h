#pragma once
// Which lines of English's reading of a page are read again in the three languages, and how the
// lines of that second reading take their places.

#include <cstddef>
#include <vector>

#include "tesseract_reader.h"
#include "vesk_capture/ocr.h"

namespace vesk_capture::ocr::imp {

// Whether `line` is read again in the three languages. On a page: when English is unsure of some
// word of it. In blocks of text (whole lines of one window, read again): when English is unsure of
// the line as a whole. A line of another script costs English its confidence on the whole line
// (Chinese reads below 0.4), where one odd token of a terminal's line (a path, a flag, "[ 24/1870]")
// costs it only that word's.
bool needs_second_reading(const ReadLine& line, bool blocks = false);

// The lines of English's reading (indices, ascending) read again in the three languages: those
// that need it, and those whose box covers most of such a line (English drew the box around more
// than what it read, and blanking it would hide the line it covers).
std::vector<std::size_t> lines_read_again(const std::vector<ReadLine>& english, bool blocks = false);

// Whether English read `line` as another script: some word of it is below what English reads of
// its own, even unsure.
bool read_as_other_script(const ReadLine& line);

// The `routed` lines English read as another script that no line of `again` overlaps: the page
// without English's lines fell apart differently there.
std::vector<std::size_t> missed_other_script(const std::vector<ReadLine>& english,
                                             const std::vector<std::size_t>& routed,
                                             const std::vector<ReadLine>& again);

// Whether `a` and `b` overlap.
bool overlapping(const Observation& a, const Observation& b);

// English's lines with each of the `routed` ones (indices in ascending order) replaced by the
// lines of `again` that fit it best (the largest overlap for the area of both), pieces of one row joined; lines of `again` that overlap no
// routed line go in where they read. A routed line that `again` did not find keeps English's
// reading.
std::vector<Observation> merged_readings(std::vector<ReadLine> english,
                                                        const std::vector<std::size_t>& routed,
                                                        std::vector<ReadLine> again);

}  // namespace vesk_capture::ocr::imp
