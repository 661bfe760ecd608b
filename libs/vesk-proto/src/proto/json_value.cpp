/*
 * Turns JSON values into readable text for messages. plain_double spells a double without exponent
 * form. append_debug_string quotes a string with visible escapes. describe names a value's kind,
 * with its content for scalars and strings.
 */
#include "vesk_proto/json_value.h"

#include <charconv>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "double_digits.h"

namespace vesk_server::proto::json {

// Never uses exponent form, so large values are written out in full. The sign comes from the sign
// bit, so negative zero reads "-0.0".
std::string plain_double(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  Digits d = shortest_digits(value);
  std::string out;
  if (d.negative) out.push_back('-');
  if (d.digits == "0") {
    out += "0.0";
    return out;
  }
  const int n = static_cast<int>(d.digits.size());
  // Example: digits "15" at exponent -7 give "0.", then six zeros, then "15", which is
  // "0.00000015".
  if (d.exponent < 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-d.exponent - 1), '0');
    out += d.digits;
  } else if (d.exponent < n - 1) {
    out.append(d.digits, 0, static_cast<std::size_t>(d.exponent) + 1);
    out.push_back('.');
    out.append(d.digits, static_cast<std::size_t>(d.exponent) + 1);
  } else {
    out += d.digits;
    out.append(static_cast<std::size_t>(d.exponent - (n - 1)), '0');
    out += ".0";
  }
  return out;
}

// Bytes are not checked as UTF-8; any byte not escaped below is copied as is.
void append_debug_string(std::string& out, std::string_view text) {
  out.push_back('"');
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '\0': out += "\\0"; continue;
      default: break;
    }
    if (c < 0x20 || c == 0x7F) {
      out += fmt::format("\\u{{{:x}}}", c);
      continue;
    }
    // C1 controls (U+0080 to U+009F, encoded C2 80 to C2 9F) are not printable either.
    if (c == 0xC2 && i + 1 < text.size()) {
      // The code point of a C2 80..9F pair equals its second byte, so only that byte is printed
      // and both bytes are consumed. A lone 0xC2 at the end is copied.
      unsigned char n = static_cast<unsigned char>(text[i + 1]);
      if (n >= 0x80 && n <= 0x9F) {
        out += fmt::format("\\u{{{:x}}}", n);
        ++i;
        continue;
      }
    }
    out.push_back(static_cast<char>(c));
  }
  out.push_back('"');
}

// Example results are "integer `5`" and "string "a\n""; arrays and objects give only their kind.
std::string describe(const Value& value) {
  struct Visitor {
    std::string operator()(const Null&) const { return "unit value"; }
    std::string operator()(bool b) const { return fmt::format("boolean `{}`", b); }
    std::string operator()(std::int64_t i) const { return fmt::format("integer `{}`", i); }
    std::string operator()(std::uint64_t u) const { return fmt::format("integer `{}`", u); }
    std::string operator()(double d) const { return fmt::format("floating point `{}`", plain_double(d)); }
    std::string operator()(const std::string& s) const {
      std::string out = "string ";
      append_debug_string(out, s);
      return out;
    }
    std::string operator()(const Array&) const { return "sequence"; }
    std::string operator()(const Object&) const { return "map"; }
  };
  return std::visit(Visitor{}, value.v);
}

}  // namespace vesk_server::proto::json
