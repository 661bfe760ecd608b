// The minimum text height, from the environment or the default.

#include <cerrno>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "vesk_capture/ocr.h"

namespace vesk_capture::ocr {

float min_text_height_from(const char* value) {
  if (value == nullptr || *value == '\0') return kDefaultMinTextHeight;
  // The whole text is the number: nothing before or after it.
  if (std::isspace(static_cast<unsigned char>(value[0]))) return kDefaultMinTextHeight;
  // Decimal notation only: strtof would also take hexadecimal floats.
  if (std::strpbrk(value, "xX") != nullptr) return kDefaultMinTextHeight;
  errno = 0;
  char* end = nullptr;
  const float parsed = std::strtof(value, &end);
  if (end == value || *end != '\0' || errno == ERANGE) return kDefaultMinTextHeight;
  if (!(parsed > 0.0f && parsed < 1.0f)) return kDefaultMinTextHeight;  // NaN fails here too
  return parsed;
}

float min_text_height() { return min_text_height_from(std::getenv(kMinTextHeightEnv)); }

}  // namespace vesk_capture::ocr
