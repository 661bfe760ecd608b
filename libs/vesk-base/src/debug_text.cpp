/*
 * Writes a text between double quotes, escaping quotes, backslashes and control characters so the
 * result reads back as a single unambiguous token.
 */
#include "vesk_base/debug_text.h"

#include <fmt/format.h>

namespace vesk_base {

std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7f)
          out += fmt::format("\\u{{{:x}}}", c);
        else
          out.push_back(static_cast<char>(c));
    }
  }
  return out + "\"";
}

}  // namespace vesk_base
