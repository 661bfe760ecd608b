#include "secrets/text_scan.h"

namespace vesk_store::secrets::scan {
namespace {

// The byte length of the white-space scalar at `pos`, or 0 when the scalar there is not white space.
std::size_t white_space_at(std::string_view text, std::size_t pos) noexcept {
  const auto b = static_cast<unsigned char>(text[pos]);
  if (b < 0x80) return (b == ' ' || (b >= 0x09 && b <= 0x0D)) ? 1 : 0;
  const vesk_base::unicode::Scalar s = vesk_base::unicode::decode_at(text, pos);
  return (s.valid && vesk_base::unicode::is_white_space(s.value)) ? s.size : 0;
}

}  // namespace

std::string_view word_core(std::string_view text) noexcept {
  std::size_t first = 0;
  while (first < text.size() && !is_word(text[first])) ++first;
  if (first == text.size()) return {};
  std::size_t last = text.size();
  while (!is_word(text[last - 1])) --last;
  return text.substr(first, last - first);
}

bool contains_nocase(std::string_view haystack, std::string_view lower_needle) noexcept {
  if (lower_needle.empty()) return true;
  if (haystack.size() < lower_needle.size()) return false;
  const std::size_t end = haystack.size() - lower_needle.size();
  for (std::size_t i = 0; i <= end; ++i) {
    if (to_lower(haystack[i]) != lower_needle[0]) continue;
    std::size_t j = 1;
    while (j < lower_needle.size() && to_lower(haystack[i + j]) == lower_needle[j]) ++j;
    if (j == lower_needle.size()) return true;
  }
  return false;
}

bool Tokens::next(std::string_view& token) noexcept {
  while (pos_ < text_.size()) {
    const std::size_t w = white_space_at(text_, pos_);
    if (w == 0) break;
    pos_ += w;
  }
  if (pos_ >= text_.size()) return false;
  const std::size_t start = pos_;
  while (pos_ < text_.size()) {
    if (white_space_at(text_, pos_) != 0) break;
    const auto b = static_cast<unsigned char>(text_[pos_]);
    pos_ += (b < 0x80) ? 1 : vesk_base::unicode::decode_at(text_, pos_).size;
  }
  token = text_.substr(start, pos_ - start);
  return true;
}

}  // namespace vesk_store::secrets::scan
