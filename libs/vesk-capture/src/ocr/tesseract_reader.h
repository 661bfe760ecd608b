#pragma once
// One Tesseract page reader for one set of languages: the lines of an image with their boxes, the
// line's confidence and the least confidence of its words.

#include <tesseract/baseapi.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "line_regions.h"
#include "vesk_capture/ocr.h"

namespace vesk_capture::ocr::imp {

// A line as read, with what deciding on a second reading needs.
struct ReadLine {
  Observation observation;
  double least_word_confidence = 0.0;  // 0..1
};

// Loads its models on the first read and keeps them; when they cannot load, each later read tries
// again and gives nothing meanwhile. Recognises on the calling thread alone. For one thread at a
// time.
class TesseractReader {
 public:
  TesseractReader(std::string languages, std::string datapath);
  ~TesseractReader();
  TesseractReader(const TesseractReader&) = delete;
  TesseractReader& operator=(const TesseractReader&) = delete;

  // How lines are found on the image: laid out as a page, or as one column of text.
  enum class Layout { page, block };

  // The lines in reading order; nothing for an unreadable image or when recognition fails.
  std::optional<std::vector<ReadLine>> read(const stream::imp::CgImage& image, Layout layout = Layout::page);

  // Where the lines of the image laid out as a page stand (no text), found without recognising
  // them and without looking for tables (each row of one is a line): a small part of what reading
  // costs. Nothing for an unreadable image or when the models cannot load.
  std::optional<std::vector<Observation>> find_lines(const stream::imp::CgImage& image);

 private:
  bool start();
  // Hands `image` to Tesseract for the next call, made dark on light where it is mostly dark.
  void set_image(const stream::imp::CgImage& image, Layout layout);

  std::string languages_;
  std::string datapath_;
  std::unique_ptr<tesseract::TessBaseAPI> api_;
  bool start_failure_logged_ = false;
  GreyImage grey_;  // what Tesseract is handed, its memory kept from one read to the next
};

}  // namespace vesk_capture::ocr::imp
