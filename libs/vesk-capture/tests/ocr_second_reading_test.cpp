// Merging the three-language reading of the lines English was unsure of into English's reading:
// which lines are read again, what takes their place, and when the page must be read whole.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "../src/ocr/second_reading.h"
#include "vesk_capture/ocr_tesseract.h"

namespace vesk_capture::ocr::imp {
namespace {

// A line of text at height `y` across the left half of the page, read with `least` as its least
// word confidence.
ReadLine line(std::string text, double y, double least, double x = 0.05, double w = 0.45) {
  return ReadLine{.observation = Observation{.text = std::move(text), .confidence = 0.9, .x = x, .y = y, .w = w, .h = 0.02},
                  .least_word_confidence = least};
}

std::vector<std::string> texts(const std::vector<Observation>& lines) {
  std::vector<std::string> out;
  for (const auto& l : lines) out.push_back(l.text);
  return out;
}

TEST(OcrSecondReading, WhatEnglishReadsUnsureOrAsAnotherScriptIsReadAgain) {
  struct Case {
    double least;
    bool again;
    bool other_script;
  };
  for (const Case c : {Case{0.95, false, false}, Case{kEnglishAccepted, false, false}, Case{0.59, true, false},
                       Case{kEnglishPlausible, true, false}, Case{0.49, true, true}, Case{0.02, true, true}}) {
    SCOPED_TRACE(c.least);
    EXPECT_EQ(needs_second_reading(line("x", 0.1, c.least)), c.again);
    EXPECT_EQ(read_as_other_script(line("x", 0.1, c.least)), c.other_script);
  }
}

// A line English accepted is read again when its box covers most of a line English was unsure of:
// blanked, it would hide that line from the second reading.
TEST(OcrSecondReading, ABoxCoveringAnUnsureLineIsReadAgain) {
  struct Case {
    const char* name;
    std::vector<ReadLine> english;
    std::vector<std::size_t> again;
  };
  const std::vector<Case> cases = {
      {"sure lines beside an unsure one", {line("first", 0.1, 0.9), line("FE Mes", 0.2, 0.03), line("third", 0.3, 0.9)},
       {1}},
      {"a sure box over a whole window",
       {line("first", 0.1, 0.9), line("FE Mes", 0.2, 0.03), ReadLine{.observation = Observation{.text = "l", .confidence = 0.95, .x = 0.02, .y = 0.05, .w = 0.6, .h = 0.4}, .least_word_confidence = 0.95}},
       {1, 2}},
      {"a sure line touching an unsure one", {line("first", 0.1, 0.9), line("FE Mes", 0.115, 0.03)}, {1}},
      {"nothing unsure", {line("first", 0.1, 0.9), line("second", 0.2, 0.9)}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lines_read_again(c.english), c.again);
  }
  // Read again, the big box is replaced by nothing it fits: the unsure line takes the line read
  // over it, and the box keeps English's text.
  const auto& window = cases[1].english;
  EXPECT_EQ(texts(merged_readings(window, {1, 2}, {line("欢迎", 0.2, 0.9)})),
            (std::vector<std::string>{"first", "欢迎", "l"}));
}

// Only lines English read as another script, and that no line of the second reading overlaps,
// are missed: their rows are read again on their own.
TEST(OcrSecondReading, MissedAreOtherScriptLinesNothingOverlaps) {
  const std::vector<ReadLine> english = {line("first", 0.1, 0.9), line("FE Mes", 0.2, 0.03), line("which,", 0.3, 0.59),
                                         line("BR SS", 0.4, 0.1), line("+", 0.5, 0.2)};
  const std::vector<ReadLine> again = {line("欢迎", 0.4, 0.9), line("far right", 0.5, 0.9, 0.6, 0.3)};
  EXPECT_EQ(missed_other_script(english, {1, 2, 3, 4}, again), (std::vector<std::size_t>{1, 4}));
  EXPECT_TRUE(missed_other_script(english, {}, again).empty());
}

TEST(OcrSecondReading, MergesTheSecondReadingIntoEnglishs) {
  struct Case {
    const char* name;
    std::vector<ReadLine> english;
    std::vector<std::size_t> routed;
    std::vector<ReadLine> again;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"a routed line takes the second reading's text",
       {line("first", 0.1, 0.9), line("which,", 0.2, 0.59), line("third", 0.3, 0.9)},
       {1},
       {line("which", 0.2, 0.95)},
       {"first", "which", "third"}},
      {"pieces of one row join into the line they replace, without a space after ideographs",
       {line("first", 0.1, 0.9), line("garbled", 0.2, 0.1)},
       {1},
       {line("欢迎光临", 0.2, 0.9, 0.05, 0.2), line("config.yaml", 0.2, 0.9, 0.3, 0.2)},
       {"first", "欢迎光临config.yaml"}},
      {"a line English only was unsure of keeps English's reading when the second reading misses it",
       {line("first", 0.1, 0.9), line("+", 0.2, 0.57), line("third", 0.3, 0.9)},
       {1},
       {},
       {"first", "+", "third"}},
      {"a line English read as another script, missed, keeps English's reading too",
       {line("first", 0.1, 0.9), line("FE Mes eB", 0.2, 0.03), line("which,", 0.3, 0.59)},
       {1, 2},
       {line("which", 0.3, 0.95)},
       {"first", "FE Mes eB", "which"}},
      {"a line overlapping no routed line goes in where it reads",
       {line("first", 0.1, 0.9), line("garbled", 0.2, 0.1), line("fourth", 0.4, 0.9)},
       {1},
       {line("欢迎", 0.2, 0.9), line("新", 0.3, 0.9)},
       {"first", "欢迎", "新", "fourth"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(texts(merged_readings(c.english, c.routed, c.again)), c.expected);
  }
}

}  // namespace
}  // namespace vesk_capture::ocr::imp
