#pragma once
// The Tesseract 5 engine behind text recognition: the LSTM recogniser with its dictionaries, in
// Simplified Chinese, Traditional Chinese and English, automatic page layout, lines in reading
// order.

#include <memory>
#include <string>

#include "vesk_capture/ocr.h"

namespace vesk_capture::ocr {

// Tesseract's language list, most preferred first.
inline constexpr const char* kTesseractLanguages = "chi_sim+chi_tra+eng";

// A Tesseract engine for one thread at a time, which recognises on that thread alone: Tesseract
// starts no OpenMP team of its own, however many cores the machine has or however busy they are.
// Loading the language models is costly, so the engine starts on its first run and is kept; when
// it cannot start (missing language data), each later run tries again and gives nothing meanwhile.
// `languages` and `datapath` (empty: Tesseract's default data folder) are for tests and
// measurements.
std::unique_ptr<Engine> tesseract_engine(std::string languages = kTesseractLanguages, std::string datapath = {});

}  // namespace vesk_capture::ocr
