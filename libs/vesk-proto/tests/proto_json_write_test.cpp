// The number and string forms that requests and replies share.

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vesk_proto/json_value.h"
#include "vesk_proto/json_write.h"

namespace {

using vesk_server::proto::ObjectWriter;
using vesk_server::proto::write_confidence_member;
using vesk_server::proto::write_double;
using vesk_server::proto::write_string;

// Formats one double with the shared writer, for exact comparison.
std::string dbl(double v) {
  std::string out;
  write_double(out, v);
  return out;
}

// An integral value keeps ".0". Notation switches to an exponent below 1e-5 and from 1e16 upward,
// and positive exponents carry "+". NaN and both infinities are written as null, and -0.0 keeps
// its sign.
TEST(ProtoJsonWrite, DoubleForms) {
  const std::vector<std::pair<double, std::string>> cases = {
      {3.0, "3.0"},
      {0.1, "0.1"},
      {0.5, "0.5"},
      {1.5, "1.5"},
      {123.456, "123.456"},
      {120.0, "120.0"},
      {0.00001, "0.00001"},
      {0.000001, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e+16"},
      {1.25e17, "1.25e+17"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {-2.5, "-2.5"},
      {-1e-7, "-1e-7"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {std::nan(""), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(dbl(value), text) << text;
}

// The fixed seed makes the bit patterns repeatable. Non-finite values are skipped because they are
// written as null. memcmp compares the raw bits, so a sign lost on zero or a last-digit rounding
// error fails.
TEST(ProtoJsonWrite, DoublesReadBackExactly) {
  std::mt19937_64 rng(12345);
  for (int i = 0; i < 20000; ++i) {
    std::uint64_t bits = rng();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    if (!std::isfinite(v)) continue;
    auto back = vesk_server::proto::json::parse(dbl(v), 1 << 10);
    ASSERT_TRUE(back.has_value()) << dbl(v);
    ASSERT_TRUE(std::holds_alternative<double>(back->v)) << dbl(v);
    EXPECT_EQ(std::memcmp(&std::get<double>(back->v), &v, sizeof v), 0) << dbl(v);
  }
}

TEST(ProtoJsonWrite, StringEscapes) {
  std::string out;
  write_string(out, std::string("q\"\\\n\x01\x7f/\b\f\r\t\x1b", 12) + "é");
  EXPECT_EQ(out, "\"q\\\"\\\\\\n\\u0001\x7f/\\b\\f\\r\\t\\u001b" "é\"");
}

// Both the absent value and NaN give null. The writer does not check names, so the same member can
// appear three times.
TEST(ProtoJsonWrite, ConfidenceMember) {
  std::string out;
  ObjectWriter w(out);
  w.open();
  write_confidence_member(w, std::nullopt);
  write_confidence_member(w, 0.25);
  write_confidence_member(w, std::nan(""));
  w.close();
  EXPECT_EQ(out, R"({"confidence":null,"confidence":0.25,"confidence":null})");
}

// plain_double never uses an exponent: 1e-7 is spelled with all its zeros and 1.5e20 with all its
// digits, each keeping ".0" or a fraction.
TEST(ProtoJsonWrite, PlainDoublesInErrorTexts) {
  using vesk_server::proto::json::plain_double;
  EXPECT_EQ(plain_double(3.0), "3.0");
  EXPECT_EQ(plain_double(-0.0), "-0.0");
  EXPECT_EQ(plain_double(1e-7), "0.0000001");
  EXPECT_EQ(plain_double(1.5e20), "150000000000000000000.0");
  EXPECT_EQ(plain_double(2.5), "2.5");
}

}  // namespace
