// Which provider keys can travel in a request header.

#include "vesk_types/provider_key.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ProviderKey, ControlCharactersAnywhereAreFound) {
  struct Case {
    std::string text;
    bool control;
  };
  const Case cases[] = {
      {"sk-ant-abc123", false},
      {"key with blanks", false},
      {"", false},
      {"caf\u00e9 \u00a0\u3000", false},  // accented letter, no-break and ideographic spaces
      {"\u00a0", false},                  // C2 A0: the byte after C2 is past the C1 range
      {"\u00bf", false},                  // C2 BF
      {"sk-\r\nX-Other: 1", true},        // would add a header
      {"sk-abc\n", true},
      {"\tsk", true},
      {std::string("sk\0x", 4), true},
      {"sk\x7f", true},
      {"sk\u0085x", true},  // NEL, a C1 control
      {"sk\u009f", true},
      {"sk\xc2", false},  // a cut sequence is not a control character
  };
  for (const auto& c : cases) EXPECT_EQ(vesk_types::has_control_character(c.text), c.control) << c.text;
}

}  // namespace
