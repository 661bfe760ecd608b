#pragma once
// The Tesseract 5 engines behind text recognition: the LSTM recogniser with its dictionaries,
// automatic page layout, lines in reading order. The screen engine reads Simplified Chinese,
// Traditional Chinese and English.

#include <memory>
#include <string>

#include "vesk_capture/ocr.h"

namespace vesk_capture::ocr {

// Tesseract's language list, most preferred first.
inline constexpr const char* kTesseractLanguages = "chi_sim+chi_tra+eng";

// The English model alone.
inline constexpr const char* kEnglishLanguage = "eng";

// Lines whose every word English reads at least this sure of stand as English read them. Below it
// English still reads its own script, but misreads enough (small text gains stray punctuation) that
// the three languages read the line again.
inline constexpr double kEnglishAccepted = 0.60;

// A word English reads less sure than this is another script: English's reading of its line is
// worth nothing.
inline constexpr double kEnglishPlausible = 0.50;

// A Tesseract engine reading each page once in `languages`, for one thread at a time, which
// recognises on that thread alone: Tesseract starts no OpenMP team of its own, however many cores
// the machine has or however busy they are.
// Loading the language models is costly, so the engine starts on its first run and is kept; when
// it cannot start (missing language data), each later run tries again and gives nothing meanwhile.
// `languages` and `datapath` (empty: Tesseract's default data folder) are for tests and
// measurements.
std::unique_ptr<Engine> tesseract_engine(std::string languages = kTesseractLanguages, std::string datapath = {});

// The daemon's reader of screens, with the properties above: English first, since running the
// three models on every line costs three to four times as much; the lines English does not read
// with confidence (other scripts, or English it is unsure of) are read again in all three languages,
// on the page with the lines English read blanked out, and take the place of what English made of
// them. When that second reading misses one English read as another script, the rows of that line
// are read again on their own in the three languages; a line neither finds keeps English's reading.
// After a screen on
// which most lines were not English, and on a page whose sampled lines English reads as clearly of
// another script, pages are read in one pass in the three languages for as long as most of what is
// read is Chinese: English first would only add its pass there.
std::unique_ptr<Engine> screen_engine(std::string datapath = {});

}  // namespace vesk_capture::ocr
