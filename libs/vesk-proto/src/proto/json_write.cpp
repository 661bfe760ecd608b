/*
 * Writes JSON text: strings with JSON escapes, doubles in shortest round-trip digits, and object
 * members through ObjectWriter, which places the commas. shortest_digits splits a double into
 * sign, significant digits and decimal exponent, which write_double then lays out. The member
 * helpers write a name and then its value right after the colon.
 */
#include "vesk_proto/json_write.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "double_digits.h"

namespace vesk_server::proto {

// The magnitude is formatted alone and the sign is read from the sign bit. Example: 1.5e-07 gives
// digits "15" and exponent -7; zero gives "0" and exponent 0.
Digits shortest_digits(double value) {
  Digits d;
  d.negative = std::signbit(value);
  // Scientific form with no precision is the shortest form that reads back exactly: "1.5e-07".
  char buf[40];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
  (void)ec;
  std::string_view s(buf, static_cast<std::size_t>(end - buf));
  std::size_t e = s.find('e');
  std::string_view mantissa = s.substr(0, e);
  for (char c : mantissa) {
    if (c != '.') d.digits.push_back(c);
  }
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  int exponent = 0;
  std::string_view exp = s.substr(e + 1);
  bool neg_exp = !exp.empty() && exp.front() == '-';
  // from_chars does not take a leading '+', so the sign is stripped first and applied afterwards.
  if (!exp.empty() && (exp.front() == '-' || exp.front() == '+')) exp.remove_prefix(1);
  std::from_chars(exp.data(), exp.data() + exp.size(), exponent);
  d.exponent = neg_exp ? -exponent : exponent;
  return d;
}

// run marks where the pending unescaped span starts. That span is copied in bulk only when a byte
// needs escaping, and again at the end. Bytes at 0x80 and above, and DEL, pass through.
void write_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.substr(run, i - run));
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
    }
  }
  out.append(text.substr(run));
  out.push_back('"');
}

// JSON has no NaN or infinity, so non-finite values write null.
void write_double(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  if (value == 0.0) {
    out += std::signbit(value) ? "-0.0" : "0.0";
    return;
  }
  Digits d = shortest_digits(value);
  if (d.negative) out.push_back('-');
  const int n = static_cast<int>(d.digits.size());
  const int e = d.exponent;
  // Exponents -5 to 15 are written plainly. Outside that range the digits take exponent form: "15"
  // at exponent 16 gives "1.5e+16", and 1.5e-7 gives "1.5e-7".
  if (e >= -5 && e <= 15) {
    if (e < 0) {
      out += "0.";
      out.append(static_cast<std::size_t>(-e - 1), '0');
      out += d.digits;
    } else if (e <= n - 2) {
      out.append(d.digits, 0, static_cast<std::size_t>(e) + 1);
      out.push_back('.');
      out.append(d.digits, static_cast<std::size_t>(e) + 1);
    } else {
      out += d.digits;
      out.append(static_cast<std::size_t>(e - n + 1), '0');
      out += ".0";
    }
    return;
  }
  out.push_back(d.digits[0]);
  if (n > 1) {
    out.push_back('.');
    out.append(d.digits, 1);
  }
  // The exponent always carries a sign and has no zero padding.
  out.push_back('e');
  out.push_back(e < 0 ? '-' : '+');
  char buf[8];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::abs(e));
  (void)ec;
  out.append(buf, end);
}

// The caller must write the value next. first_ is cleared here so that every later name is
// preceded by a comma.
void ObjectWriter::name(std::string_view member_name) {
  if (!first_) out_.push_back(',');
  first_ = false;
  write_string(out_, member_name);
  out_.push_back(':');
}

// An empty optional and a non-finite value both come out as null.
void write_optional_double_member(ObjectWriter& writer, std::string_view name, std::optional<double> value) {
  writer.name(name);
  if (value) {
    write_double(writer.out(), *value);
  } else {
    writer.out() += "null";
  }
}

void write_confidence_member(ObjectWriter& writer, std::optional<double> value) {
  write_optional_double_member(writer, "confidence", value);
}

}  // namespace vesk_server::proto
