/*
 * Pins claim_fingerprint, which keeps only letters and digits from any script and lower-cases them
 * one character at a time, dropping everything else, invalid UTF-8 included. Claims that differ
 * only in case, spacing or punctuation then compare equal, while a changed digit still tells them
 * apart.
 */
#include "vesk_answer/hosted/claim_fingerprint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vesk_answer::hosted {
namespace {

struct FingerprintCase {
  const char* name;
  std::string claim;
  std::string expected;
};

TEST(ClaimFingerprint, KeepsLowerCasedLettersAndDigitsOnly) {
  const std::vector<FingerprintCase> cases = {
      {"case, spacing and punctuation", "  The Build,  FAILED on step 3! ", "thebuildfailedonstep3"},
      {"ascii digits and letters run together", "v1.2.3-rc4", "v123rc4"},
      {"capital I with dot above maps to two characters", "İstanbul", "i\u0307stanbul"},
      {"per character: no final sigma", "ΟΔΟΣ", "οδοσ"},
      {"capital sharp s", "STRAẞE Straße", "straßestraße"},
      {"title-case letter", "ǅemal", "ǆemal"},
      {"digits of other scripts", "٣ ١٢ १२ ๓", "٣١٢१२๓"},
      {"letter numbers and other numbers", "Ⅻ ½ ²", "ⅻ½²"},
      {"cjk letters", "部署，失败。", "部署失败"},
      {"combining mark that is not alphabetic is dropped", "e\u0301", "e"},
      {"precomposed letter is kept", "É", "é"},
      {"symbols and emoji dropped", "a→b 🔑 c$", "abc"},
      {"placeholder keeps its letters and number", "[redacted:12]", "redacted12"},
      {"invalid utf-8 dropped", "a\xFF" "b\xC3", "ab"},
      {"no letters or digits", " ,.;!? -- 🔑\t\n", ""},
      {"empty", "", ""},
  };
  for (const FingerprintCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(claim_fingerprint(c.claim), c.expected);
  }
}

TEST(ClaimFingerprint, TextsDifferingInCaseSpacingAndPunctuationAgree) {
  EXPECT_EQ(claim_fingerprint("The deploy uses Node 20."), claim_fingerprint("the deploy uses node20"));
  EXPECT_NE(claim_fingerprint("Node 20"), claim_fingerprint("Node 21"));
}

}  // namespace
}  // namespace vesk_answer::hosted
