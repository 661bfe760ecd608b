// normalize_sql: the form of SQL text that the ladder digest and the schema comparison see.
#include <cstdint>

#include "vesk_store/migrate.h"

namespace vesk_store::migrate {
namespace {

// Unicode White_Space.
bool is_white_space(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0x85: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

struct Scalar {
  char32_t value;
  std::size_t length;  // bytes
};

// Decodes one UTF-8 scalar at `pos`. A byte that starts no valid sequence stands for itself
// (as a value no white-space test matches), so odd bytes pass through unchanged.
Scalar decode(std::string_view s, std::size_t pos) {
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  std::uint8_t b0 = byte(pos);
  if (b0 < 0x80) return {b0, 1};
  std::size_t need = 0;
  char32_t value = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    need = 1;
    value = b0 & 0x1F;
    min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    need = 2;
    value = b0 & 0x0F;
    min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    need = 3;
    value = b0 & 0x07;
    min = 0x10000;
  } else {
    return {0xFFFFFFFF, 1};
  }
  if (pos + need >= s.size()) return {0xFFFFFFFF, 1};
  for (std::size_t i = 1; i <= need; ++i) {
    std::uint8_t b = byte(pos + i);
    if ((b & 0xC0) != 0x80) return {0xFFFFFFFF, 1};
    value = (value << 6) | (b & 0x3F);
  }
  if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return {0xFFFFFFFF, 1};
  return {value, need + 1};
}

}  // namespace

std::string normalize_sql(std::string_view sql) {
  std::string out;
  out.reserve(sql.size());
  bool in_literal = false;
  bool pending = false;
  std::size_t i = 0;
  const std::size_t n = sql.size();
  while (i < n) {
    if (in_literal) {
      char c = sql[i];
      if (c == '\'') {
        if (i + 1 < n && sql[i + 1] == '\'') {
          out += "''";  // an escaped quote; the literal goes on
          i += 2;
          continue;
        }
        out += c;
        in_literal = false;
        ++i;
        continue;
      }
      out += c;  // every byte of a literal is copied, so multi-byte scalars come through whole
      ++i;
      continue;
    }
    if (sql[i] == '-' && i + 1 < n && sql[i + 1] == '-') {
      std::size_t end = sql.find('\n', i + 2);
      i = end == std::string_view::npos ? n : end + 1;
      pending = true;
      continue;
    }
    if (sql[i] == '/' && i + 1 < n && sql[i + 1] == '*') {
      std::size_t end = sql.find("*/", i + 2);
      i = end == std::string_view::npos ? n : end + 2;
      pending = true;
      continue;
    }
    Scalar scalar = decode(sql, i);
    if (is_white_space(scalar.value)) {
      pending = true;
      i += scalar.length;
      continue;
    }
    if (pending && !out.empty()) out += ' ';
    pending = false;
    out.append(sql.substr(i, scalar.length));
    if (sql[i] == '\'') in_literal = true;
    i += scalar.length;
  }
  return out;
}

}  // namespace vesk_store::migrate
