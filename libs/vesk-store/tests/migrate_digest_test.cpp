// normalize_sql and the ladder digest.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "vesk_store/migrate.h"

namespace vesk_store::migrate {
namespace {

// Blanks and comments between tokens collapse to one space, and leading and trailing ones vanish.
// Text inside single quotes is copied as it stands. A block comment counts as a blank even between
// punctuation, as "a( b)" shows, while "a,b" with no blank gains no space.
TEST(NormalizeSql, Cases) {
  struct Case {
    std::string_view name;
    std::string_view in;
    std::string_view out;
  };
  const Case cases[] = {
      {"empty", "", ""},
      {"only blanks and comments", "  -- x\n /* y */ \t", ""},
      {"leading blanks vanish", "   SELECT 1", "SELECT 1"},
      {"two blanks become one", "SELECT  1", "SELECT 1"},
      {"line breaks and tabs are blanks", "SELECT\n\t1\r\n", "SELECT 1"},
      {"trailing line comment vanishes", "SELECT 1 -- done", "SELECT 1"},
      {"line comment ends at the line feed", "SELECT -- a\n1", "SELECT 1"},
      {"block comment between tokens is one space", "SELECT/* c */1", "SELECT 1"},
      {"comment with blanks around is still one space", "SELECT /* c */ -- d\n 1", "SELECT 1"},
      {"unclosed block comment runs to the end", "SELECT 1 /* open", "SELECT 1"},
      {"the opening star does not close", "SELECT /*/ 2 */ 1", "SELECT 1"},
      {"comment between punctuation", "a(/* x */b)", "a( b)"},
      {"no blank: no space", "a,b", "a,b"},
      {"lone minus is a token", "1 - -2", "1 - -2"},
      {"lone slash is a token", "4 / 2", "4 / 2"},
      {"minus then comment", "1 --- x\n", "1"},
      {"literal keeps two blanks", "SELECT '  a  '", "SELECT '  a  '"},
      {"literal keeps comment markers", "SELECT '-- x /* y */'", "SELECT '-- x /* y */'"},
      {"literal keeps a doubled apostrophe", "SELECT 'it''s  ok'  ,1", "SELECT 'it''s  ok' ,1"},
      {"literal ends and the next character is outside", "'a'--c\nb", "'a' b"},
      {"empty literal", "x = ''  AND y", "x = '' AND y"},
      {"unterminated literal runs to the end", "SELECT 'abc  -- d", "SELECT 'abc  -- d"},
      {"double quotes are ordinary", "\"a  b\"", "\"a b\""},
      {"case is kept", "Select  X", "Select X"},
      {"unicode white space separates", "SELECT\u00a01\u3000FROM\u2028t\u0085x", "SELECT 1 FROM t x"},
      {"unicode in a literal is kept", "'\u00a0\u00e9'", "'\u00a0\u00e9'"},
      {"non-space unicode is a token", "a\u00e9  b", "a\u00e9 b"},
      {"zero width space is no white space", "a\u200bb", "a\u200bb"},
  };
  // Each case prints its name on failure so that a failing row can be found.
  for (const Case& c : cases) EXPECT_EQ(normalize_sql(c.in), c.out) << c.name;
}

// Bytes that are not valid UTF-8 are copied through untouched; only the doubled blank collapses.
TEST(NormalizeSql, InvalidUtf8PassesThrough) {
  const std::string in = "a \xff\xfe  b \xe2\x80";
  EXPECT_EQ(normalize_sql(in), "a \xff\xfe b \xe2\x80");
}

// The digest is taken over each rung's version together with its normalized text.
TEST(LadderDigest, IsBlake3OfVersionsAndNormalizedTexts) {
  // Oracle: printf '\x01\x00\x00\x00SELECT 1' | b3sum, and the same followed by rung 2.
  const std::array<Rung, 1> one = {{{1, "  SELECT   1 -- first\n"}}};
  // The blanks and the line comment normalize away, leaving "SELECT 1" under version 1, the same
  // input as the oracle.
  EXPECT_EQ(detail::ladder_digest_of(one), "29c42aa0b1a0232b");
  const std::array<Rung, 2> two = {{{1, "SELECT 1"}, {2, "/* second */ SELECT 2"}}};
  // Rung 2's block comment normalizes away, so only "SELECT 2" follows version 2.
  EXPECT_EQ(detail::ladder_digest_of(two), "9f16fef4da398189");
}

TEST(LadderDigest, IsSixteenLowercaseHexDigits) {
  // ladder_digest() digests the shipped LADDER.
  const std::string digest = ladder_digest();
  ASSERT_EQ(digest.size(), 16u);
  for (char c : digest) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << digest;
}

// Shipped rungs are frozen: every store records this value, and a build whose ladder digests
// differently refuses those stores. If this fails, a shipped rung was edited: undo the edit
// and add a new rung instead.
TEST(LadderDigest, ShippedLadderIsUnchanged) { EXPECT_EQ(ladder_digest(), "24e2ec1c9404a198"); }

// For each rung, comments added around its text leave the digest equal to the shipped one, while
// an added statement changes it. Changing a version number changes it too.
TEST(LadderDigest, BlindToCommentsAndLayoutButNotToStatements) {
  const std::string base = ladder_digest();
  for (std::size_t i = 0; i < LADDER.size(); ++i) {
    // A fresh copy for each rung means only rung i differs from the shipped ladder.
    std::vector<Rung> ladder(LADDER.begin(), LADDER.end());
    const std::string original(ladder[i].sql);

    const std::string commented = "-- a note added later\n" + original + "\n/* and another */\n";
    ladder[i].sql = commented;
    EXPECT_EQ(detail::ladder_digest_of(ladder), base) << "comment in rung " << i + 1;

    std::string edited = original;
    edited += "\nCREATE INDEX idx_extra ON config (updated_at_ms);\n";
    ladder[i].sql = edited;
    EXPECT_NE(detail::ladder_digest_of(ladder), base) << "statement in rung " << i + 1;
  }
  // The version numbers count too.
  std::vector<Rung> renumbered(LADDER.begin(), LADDER.end());
  // Only the last rung's version number changes; every text stays the same.
  renumbered.back().version = 28;
  EXPECT_NE(detail::ladder_digest_of(renumbered), base);
}

}  // namespace
}  // namespace vesk_store::migrate
