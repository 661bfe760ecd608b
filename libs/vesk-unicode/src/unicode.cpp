#include "vesk_base/unicode.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <vector>

namespace vesk_base::unicode {
namespace {

bool is_ascii(std::string_view text) noexcept {
  for (unsigned char b : text) {
    if (b >= 0x80) return false;
  }
  return true;
}

// Appends the UTF-16 form of a UTF-8 text, ill-formed subparts as U+FFFD.
void append_utf16(std::vector<UChar>& out, std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = next(text, pos);
    if (c <= 0xFFFF) {
      out.push_back(static_cast<UChar>(c));
    } else {
      out.push_back(static_cast<UChar>(U16_LEAD(c)));
      out.push_back(static_cast<UChar>(U16_TRAIL(c)));
    }
  }
}

// ICU's lowercasing of a UTF-16 buffer (root locale), appended to `out` as UTF-8.
void lower_utf16_into(std::string& out, const std::vector<UChar>& src) {
  const auto src_len = static_cast<int32_t>(src.size());
  // Full lowercasing grows a text by at most a factor of 3 per character; start with a little slack.
  std::vector<UChar> dest(src.size() + 16);
  UErrorCode status = U_ZERO_ERROR;
  int32_t len = u_strToLower(dest.data(), static_cast<int32_t>(dest.size()), src.data(), src_len, "", &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    dest.resize(static_cast<std::size_t>(len));
    status = U_ZERO_ERROR;
    len = u_strToLower(dest.data(), static_cast<int32_t>(dest.size()), src.data(), src_len, "", &status);
  }
  if (U_FAILURE(status)) {
    // Cannot happen with a well-formed buffer of the right size; keep the text unchanged rather
    // than lose it.
    for (std::size_t i = 0; i < src.size();) {
      UChar32 c;
      U16_NEXT(src.data(), i, src.size(), c);
      append_utf8(out, static_cast<char32_t>(c));
    }
    return;
  }
  for (int32_t i = 0; i < len;) {
    UChar32 c;
    U16_NEXT(dest.data(), i, len, c);
    append_utf8(out, static_cast<char32_t>(c));
  }
}

bool valid_scalar(char32_t c) noexcept { return is_scalar(c); }

}  // namespace

Scalar decode_at(std::string_view text, std::size_t pos) noexcept {
  if (pos >= text.size()) return Scalar{kReplacement, 0, false};
  const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + pos;
  const std::size_t avail = text.size() - pos;
  const unsigned char b0 = p[0];
  if (b0 < 0x80) return Scalar{b0, 1, true};

  std::size_t need;  // continuation bytes after the lead
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the first continuation byte
  char32_t value;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    value = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    value = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    value = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return Scalar{kReplacement, 1, false};  // a stray continuation byte or a byte never used
  }

  std::size_t i = 1;
  for (; i <= need; ++i) {
    if (i >= avail) return Scalar{kReplacement, i, false};  // truncated at the end
    const unsigned char b = p[i];
    const unsigned char min = (i == 1) ? lo : 0x80;
    const unsigned char max = (i == 1) ? hi : 0xBF;
    if (b < min || b > max) return Scalar{kReplacement, i, false};  // the maximal subpart ends here
    value = (value << 6) | (b & 0x3F);
  }
  return Scalar{value, i, true};
}

bool is_valid_utf8(std::string_view text) noexcept {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const Scalar s = decode_at(text, pos);
    if (!s.valid) return false;
    pos += s.size;
  }
  return true;
}

std::u32string decode(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) out.push_back(next(text, pos));
  return out;
}

void append_utf8(std::string& out, char32_t c) {
  if (!valid_scalar(c)) c = kReplacement;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string encode(std::u32string_view scalars) {
  std::string out;
  out.reserve(scalars.size());
  for (char32_t c : scalars) append_utf8(out, c);
  return out;
}

std::size_t count_scalars(std::string_view text) noexcept {
  std::size_t count = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    pos += decode_at(text, pos).size;
    ++count;
  }
  return count;
}

std::string to_lower(std::string_view text) {
  std::string out;
  if (is_ascii(text)) {
    out.reserve(text.size());
    for (char ch : text) out.push_back((ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch);
    return out;
  }
  std::vector<UChar> src;
  src.reserve(text.size());
  append_utf16(src, text);
  out.reserve(text.size());
  lower_utf16_into(out, src);
  return out;
}

void append_lower_char(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c));
    return;
  }
  if (!valid_scalar(c)) {
    append_utf8(out, kReplacement);
    return;
  }
  UChar src[2];
  int32_t src_len = 0;
  U16_APPEND_UNSAFE(src, src_len, c);
  UChar dest[8];  // the longest full lowercase mapping of one character is three code units
  UErrorCode status = U_ZERO_ERROR;
  const int32_t len = u_strToLower(dest, 8, src, src_len, "", &status);
  if (U_FAILURE(status)) {
    append_utf8(out, c);
    return;
  }
  for (int32_t i = 0; i < len;) {
    UChar32 d;
    U16_NEXT(dest, i, len, d);
    append_utf8(out, static_cast<char32_t>(d));
  }
}

std::string lower_char(char32_t c) {
  std::string out;
  append_lower_char(out, c);
  return out;
}

bool is_white_space(char32_t c) noexcept {
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  return valid_scalar(c) && u_isUWhiteSpace(static_cast<UChar32>(c));
}

bool is_alphabetic(char32_t c) noexcept {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return valid_scalar(c) && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

bool is_numeric(char32_t c) noexcept {
  if (c < 0x80) return c >= '0' && c <= '9';
  if (!valid_scalar(c)) return false;
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_ND_MASK | U_GC_NL_MASK | U_GC_NO_MASK)) != 0;
}

bool is_letter(char32_t c) noexcept {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return valid_scalar(c) && (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_L_MASK) != 0;
}

bool is_decimal_digit(char32_t c) noexcept {
  if (c < 0x80) return c >= '0' && c <= '9';
  return valid_scalar(c) && u_charType(static_cast<UChar32>(c)) == U_DECIMAL_DIGIT_NUMBER;
}

std::string_view trim_start(std::string_view text) noexcept {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const Scalar s = decode_at(text, pos);
    if (!s.valid || !is_white_space(s.value)) break;
    pos += s.size;
  }
  return text.substr(pos);
}

std::string_view trim_end(std::string_view text) noexcept {
  // Walk forward so that ill-formed bytes are judged exactly as the decoder sees them.
  std::size_t end = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const Scalar s = decode_at(text, pos);
    pos += s.size;
    if (!s.valid || !is_white_space(s.value)) end = pos;
  }
  return text.substr(0, end);
}

std::string_view trim(std::string_view text) noexcept { return trim_end(trim_start(text)); }

bool is_blank(std::string_view text) noexcept { return trim_start(text).empty(); }

}  // namespace vesk_base::unicode
