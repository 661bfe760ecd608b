// Hosts of URLs and the normalising of what the user types as a website or window-title rule.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "vesk_store/blocklist/host.h"
#include "vesk_store/blocklist/title_rule.h"

namespace {

using vesk_store::blocklist::host_matches;
using vesk_store::blocklist::host_of;
using vesk_store::blocklist::normalize_url_host;
using vesk_store::blocklist::normalize_window_title_rule;

// An expected value of nullopt means the input is refused, or has no host.
struct NormalizeCase {
  std::string input;
  std::optional<std::string> expected;
};

// Concatenates piece times over; if times is zero or negative, the result is an empty string.
std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// host_of strips the scheme, the user information, the port, the path, the query and the fragment,
// then lowercases what is left. If no host remains, it returns nullopt.
TEST(BlocklistHostOf, TakesTheLowercasedHostOrNothing) {
  const NormalizeCase cases[] = {
      {"http://Example.COM:8080/a/b?x=1#top", "example.com"},
      {"mailto:someone@Example.org", "example.org"},
      {"https://user:pw@host.example/p", "host.example"},
      {"https://a@b@c.example/", "c.example"},  // the last "@" ends the user information
      {"https://host?next=a@b", "host"},        // an "@" in the query is not user information
      {"https://host#frag@x", "host"},
      {"example.com/path", "example.com"},
      {"ftp://files.example:21", "files.example"},
      {"https://ÄBC.example/", "äbc.example"},
      {"a://b://c", "b"},  // only the first "://" is a scheme separator
      {"", std::nullopt},
      {"https://", std::nullopt},
      {"http:///path", std::nullopt},
      {"file:///Users/me/notes.txt", std::nullopt},
      {"http://:80/", std::nullopt},
      {"?q=1", std::nullopt},
  };
  // The input is streamed on failure, so a failing case can be picked out in the output.
  for (const NormalizeCase& c : cases) EXPECT_EQ(host_of(c.input), c.expected) << c.input;
}

// The first argument is the host and the second is the rule. They match when the two are equal or
// when the host ends in "." followed by the rule. So "ab.c" does not match "b.c", and a shorter
// host never matches a longer rule.
TEST(BlocklistHostMatches, MatchesTheHostAndItsSubdomainsOnly) {
  EXPECT_TRUE(host_matches("b.c", "b.c"));
  EXPECT_TRUE(host_matches("a.b.c", "b.c"));
  EXPECT_TRUE(host_matches("x.y.b.c", "b.c"));
  EXPECT_FALSE(host_matches("ab.c", "b.c"));
  EXPECT_FALSE(host_matches("b.c", "a.b.c"));
  EXPECT_FALSE(host_matches("b.c.d", "b.c"));
  EXPECT_FALSE(host_matches(".b.c", "a.b.c"));
}

TEST(BlocklistNormalizeUrlHost, AcceptsValidHostsInTheirLowercaseForm) {
  // 63 characters is the longest label accepted.
  const std::string label63 = repeat("a", 63);
  // 63 + 1 + 63 + 1 + 63 + 1 + 61 = 253, which is the longest whole host accepted.
  const std::string host253 = label63 + "." + repeat("b", 63) + "." + repeat("c", 63) + "." + repeat("d", 61);
  ASSERT_EQ(host253.size(), 253u);
  // Normalising trims white space and trailing dots, takes the host out of a full URL, and
  // lowercases it. Punycode labels pass, but raw non-ASCII does not.
  const NormalizeCase cases[] = {
      {"Example.COM.", "example.com"},
      {"example.com...", "example.com"},
      {"  example.com\t", "example.com"},
      {"\u00a0example.com\u3000", "example.com"},  // Unicode white space at the ends is trimmed
      {"https://user:pw@Sub.Example.com:8443/path?q=1#frag", "sub.example.com"},
      {"www.Example.com", "www.example.com"},
      {"localhost", "localhost"},
      {"192.168.0.1", "192.168.0.1"},
      {"a-b.c0", "a-b.c0"},
      {"xn--bcher-kva.example", "xn--bcher-kva.example"},
      {label63 + ".com", label63 + ".com"},
      {host253, host253},
  };
  for (const NormalizeCase& c : cases) EXPECT_EQ(normalize_url_host(c.input), c.expected) << c.input;
}

TEST(BlocklistNormalizeUrlHost, RefusesWhatIsNotAHostName) {
  // One more "d" than host253 gives 254 characters, which is refused, just as a 64-character label
  // is refused below.
  const std::string host254 = repeat("a", 63) + "." + repeat("b", 63) + "." + repeat("c", 63) + "." + repeat("d", 62);
  ASSERT_EQ(host254.size(), 254u);
  // Refused inputs include inner white space, hyphens at the ends of a label, empty labels,
  // wildcards, underscores, non-ASCII, percent escapes, and URLs with no host.
  const std::string refused[] = {
      "",
      "   ",
      "exa mple.com",
      "example.com\u00a0path",  // any inner white space, not only ASCII
      "-example.com",
      "example-.com",
      "a..b",
      ".example.com",
      "*.example.com",
      "ex_ample.com",
      "bücher.example",
      "exa%6dple.com",
      host254,
      repeat("a", 64) + ".com",
      ".",
      "...",
      "https://",
      "http://:80",
      "mailto:someone@",
  };
  for (const std::string& text : refused) EXPECT_EQ(normalize_url_host(text), std::nullopt) << text;
}

// A title rule is trimmed at both ends and fully lowercased, with inner spacing kept. The limit of
// 200 is counted in characters.
TEST(BlocklistNormalizeWindowTitleRule, TrimsAndLowercasesAcceptablePhrases) {
  const NormalizeCase cases[] = {
      {"  Secret Plans  ", "secret plans"},
      {"Top  Secret", "top  secret"},  // inner white space is kept as typed
      {"\tpassword\n", "password"},
      {"ÜBERWEISUNG", "überweisung"},
      {"\u0130d", "i\u0307d"},  // full lowercasing, not ASCII only
      {repeat("a", 200), repeat("a", 200)},
      {repeat("\u00c9", 200), repeat("\u00e9", 200)},  // counted in characters, not bytes
  };
  for (const NormalizeCase& c : cases) EXPECT_EQ(normalize_window_title_rule(c.input), c.expected) << c.input;
}

// Blank phrases, phrases over 200 characters, and any C0, DEL or C1 control character inside the
// phrase are refused.
TEST(BlocklistNormalizeWindowTitleRule, RefusesBlankOverlongAndControlCharacters) {
  const std::string refused[] = {
      "",           " \t\n ",     repeat("a", 201),        repeat("\u00e9", 201),
      "pass\tword", "pass\nword", std::string("a\x01", 2), "a\x7f",
      "a\u0085b",  // a C1 control
      "a\u009fb",
  };
  // Tab and newline count as controls only when they are inside the phrase; at the ends they are
  // trimmed away.
  for (const std::string& text : refused) EXPECT_EQ(normalize_window_title_rule(text), std::nullopt) << text;
  // Trimming happens before counting: 200 characters inside blanks still pass.
  EXPECT_EQ(normalize_window_title_rule("  " + repeat("b", 200) + "  "), repeat("b", 200));
}

}  // namespace
