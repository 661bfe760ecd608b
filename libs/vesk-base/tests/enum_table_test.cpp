// Enumeration texts: both directions, and what is not in the table.
#include <gtest/gtest.h>

#include <cstdint>

#include "vesk_base/enum_table.h"

namespace {

enum class Colour : std::uint8_t { red = 0, green = 1, blue = 7 };

// blue is 7, which leaves 3 as a Colour value with no row; the test below uses it.
constexpr auto colours = vesk_base::enum_table<Colour>({{Colour::red, "red"}, {Colour::green, "green"}, {Colour::blue, "blue"}});

static_assert(colours.text(Colour::blue) == "blue");
static_assert(colours.parse("green") == Colour::green);

TEST(EnumTable, UnknownValuesAndTextsAreRefused) {
  EXPECT_EQ(colours.text(static_cast<Colour>(3)), "");
  // parse is exact and case-sensitive, so an empty text, a different case and a trailing space are
  // all refused.
  for (const char* text : {"", "Red", "red ", "purple"}) EXPECT_FALSE(colours.parse(text).has_value()) << text;
  for (const auto& [value, text] : colours) EXPECT_EQ(colours.parse(text), value);
}

}  // namespace
