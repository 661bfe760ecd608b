// The model's claims checked against the snippets sent, and the user's corrections applied to them.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "vesk_answer/hosted/claims.h"
#include "vesk_answer/hosted/corrections.h"
#include "vesk_answer/redact.h"

namespace vesk_answer::hosted {
namespace {

using nlohmann::json;
using Sources = std::vector<std::size_t>;

// Five snippets, so valid sources are 1 to 5, mapping to indices 0 to 4.
const std::vector<std::string> kFive = {"snippet one", "snippet two", "snippet three", "snippet four", "snippet five"};

// Only integer sources are read. Those from 1 to the snippet count are kept zero-based and may
// repeat, while 0 or anything past the count is counted as miscited. Strings, fractions, exponent
// forms and negatives are skipped without being counted.
TEST(ClaimsFrom, KeepsValidCitationsAndCountsTheRest) {
  struct Case {
    const char* name;
    const char* claims;
    std::vector<Claim> expected;
    std::uint64_t miscited;
    std::uint64_t dropped;
  };
  // A claim that cited something but kept nothing is dropped and counted, as in [6,7] (miscited 2,
  // dropped 1) or ["1","2"] (dropped 1). Missing, empty or non-array sources keep the claim with
  // none. Entries without non-blank string text, or that are not objects, vanish uncounted. Text
  // is trimmed. More than two alternatives yields none.
  const std::vector<Case> cases = {
      {"in-range kept, 0 and 99 miscited", R"([{"text":"A.","sources":[0,1,99]}])", {{"A.", {0}, {}}}, 2, 0},
      {"repeated number stays repeated", R"([{"text":"A.","sources":[2,2]}])", {{"A.", {1, 1}, {}}}, 0, 0},
      {"only numbers beyond the snippets", R"([{"text":"A.","sources":[6,7]}])", {}, 2, 1},
      {"only strings", R"([{"text":"A.","sources":["1","2"]}])", {}, 0, 1},
      {"fractions, exponents and negatives pass over", R"([{"text":"A.","sources":[1.0,1e0,-1,3]}])",
       {{"A.", {2}, {}}}, 0, 0},
      {"empty sources stay without sources", R"([{"text":"A.","sources":[]}])", {{"A.", {}, {}}}, 0, 0},
      {"missing sources", R"([{"text":"A."}])", {{"A.", {}, {}}}, 0, 0},
      {"sources not an array", R"([{"text":"A.","sources":3}])", {{"A.", {}, {}}}, 0, 0},
      {"text trimmed", R"([{"text":"  A.\n","sources":[5]}])", {{"A.", {4}, {}}}, 0, 0},
      {"no text, blank text, not a string, not an object",
       R"([{"sources":[1]},{"text":"  ","sources":[9]},{"text":7},"A.",[1]])", {}, 0, 0},
      {"order kept", R"([{"text":"B.","sources":[2]},{"text":"A.","sources":[1]}])",
       {{"B.", {1}, {}}, {"A.", {0}, {}}}, 0, 0},
      {"three alternatives give none", R"([{"text":"A.","sources":[1,2],"alternatives":[{},{},{}]}])",
       {{"A.", {0, 1}, {}}}, 0, 0},
  };
  // An empty redaction map, so no placeholder in the texts is replaced.
  const redact::Redacted none;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ClaimsFrom from = claims_from(json::parse(c.claims), none, kFive);
    EXPECT_EQ(from.claims, c.expected);
    EXPECT_EQ(from.miscited, c.miscited);
    EXPECT_EQ(from.dropped, c.dropped);
  }
}

// redact() on the first snippet yields exactly one pair. That pair restores the token in the claim
// text and in the first reading's text and quote. Each reading's source goes from one-based 1 and
// 2 to indices 0 and 1.
TEST(ClaimsFrom, PutsCredentialsBackIntoClaimsAndReadings) {
  const std::string token = "ghp_" + std::string(36, 'x');
  const std::vector<std::string> snippets = {"export TOKEN=" + token + " in shell", "the old TOKEN=abc is gone"};
  const redact::Redacted redacted = redact::redact(snippets[0]);
  ASSERT_EQ(redacted.pairs.size(), 1u);
  const json claims = json::parse(R"([{"text":"The token is [redacted:1].","sources":[1,2],"alternatives":[
      {"text":"Token [redacted:1] is current","quote":"TOKEN=[redacted:1]","source":1},
      {"text":"An older token was used","quote":"old TOKEN=abc","source":2}]}])");
  const ClaimsFrom from = claims_from(claims, redacted, snippets);
  ASSERT_EQ(from.claims.size(), 1u);
  EXPECT_EQ(from.claims[0].text, "The token is " + token + ".");
  ASSERT_EQ(from.claims[0].alternatives.size(), 2u);
  EXPECT_EQ(from.claims[0].alternatives[0], (Interpretation{"Token " + token + " is current", "TOKEN=" + token, 0}));
  EXPECT_EQ(from.claims[0].alternatives[1], (Interpretation{"An older token was used", "old TOKEN=abc", 1}));
}

// Exactly two readings are kept, each an object with non-blank text of at most 600 bytes. Each
// source must be an integer from 1 that the claim cites (c.sources is zero-based) and that is
// within the snippets. Each trimmed quote must be at least 8 bytes and found in its snippet.
TEST(VerifiedAlternatives, BothReadingsMustQuoteDistinctCitedSnippets) {
  const std::vector<std::string> snippets = {"deploy used node 20 today", "deploy used node 18 before",
                                             "unrelated text here"};
  const std::string a = R"({"text":"Node 20","quote":"used node 20","source":1})";
  const std::string b = R"({"text":"Node 18","quote":"used node 18","source":2})";
  struct Case {
    const char* name;
    std::string alternatives;
    Sources sources;
    bool kept;
  };
  // The two readings must cite different snippets, have different quotes, and have texts whose
  // fingerprints differ. "Node 20" and "node-20!" both reduce to "node20". " node 18 " trims to 7
  // bytes and fails, while "d node 1" is 8 bytes found inside "deploy used node 18 before". Source
  // 9 fails even though the claim cites index 8, because only three snippets exist.
  const std::vector<Case> cases = {
      {"two good readings", "[" + a + "," + b + "]", {0, 1}, true},
      {"same snippet twice", "[" + a + R"(,{"text":"Node 18","quote":"deploy used","source":1}])", {0, 1}, false},
      {"texts differ only in case and punctuation",
       "[" + a + R"(,{"text":"node-20!","quote":"used node 18","source":2}])", {0, 1}, false},
      {"same quote", R"([{"text":"X","quote":"deploy used node","source":1},{"text":"Y","quote":"deploy used node","source":2}])",
       {0, 1}, false},
      {"quote of seven bytes", "[" + a + R"(,{"text":"Node 18","quote":"node 18","source":2}])", {0, 1}, false},
      {"quote of eight bytes", "[" + a + R"(,{"text":"Node 18","quote":"d node 1","source":2}])", {0, 1}, true},
      {"quote trimmed before it is measured", "[" + a + R"(,{"text":"Node 18","quote":" node 18 ","source":2}])",
       {0, 1}, false},
      {"quote not in the snippet", "[" + a + R"(,{"text":"Node 18","quote":"used node 16","source":2}])", {0, 1},
       false},
      {"source the claim does not cite", "[" + a + R"(,{"text":"Other","quote":"unrelated text","source":3}])",
       {0, 1}, false},
      {"source beyond the snippets", "[" + a + R"(,{"text":"Other","quote":"unrelated text","source":9}])",
       {0, 1, 8}, false},
      {"source zero", "[" + a + R"(,{"text":"Node 18","quote":"used node 18","source":0}])", {0, 1}, false},
      {"source as a string", "[" + a + R"(,{"text":"Node 18","quote":"used node 18","source":"2"}])", {0, 1}, false},
      {"blank text", "[" + a + R"(,{"text":"  ","quote":"used node 18","source":2}])", {0, 1}, false},
      {"text of 601 bytes", "[" + a + R"(,{"text":")" + std::string(601, 'x') + R"(","quote":"used node 18","source":2}])",
       {0, 1}, false},
      {"not an object", "[" + a + ",3]", {0, 1}, false},
      {"one reading", "[" + a + "]", {0, 1}, false},
  };
  const redact::Redacted none;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only whether readings survive is checked here, not their contents.
    EXPECT_EQ(verified_alternatives(json::parse(c.alternatives), c.sources, none, snippets).has_value(), c.kept);
  }
}

// Rejected sources are zero-based indices, the same form the request writes one-based.
Correction correction(std::string kind, std::string claim, Sources rejected = {}, std::int64_t cutoff_ms = 0) {
  return Correction{.feedback_id = 1, .kind = std::move(kind), .claim = std::move(claim),
                    .rejected_sources = std::move(rejected), .cutoff_ms = cutoff_ms};
}

// stale matches by equal fingerprint and drops the claim only when it has sources, each source has
// a time, and each time is at or before the cutoff. 201 after a cutoff of 200 keeps it, and so
// does a missing time. source_unsupported removes the rejected indices and drops the claim once
// none remain, or if it had none to begin with. fact_wrong matched "deploy failed friday", whose
// fingerprint is not equal, and also matched a reading's text, yet missed the negated sentence.
TEST(ApplyCorrections, DropsTrimsOrKeepsEachClaim) {
  const Claim deploy{"The deploy failed on Friday.", {0, 1}, {}};
  const Interpretation wrong_reading{"The deploy failed on Friday", "x", 0};
  const Interpretation other_reading{"It passed on Monday", "y", 1};
  struct Case {
    const char* name;
    Claim claim;
    std::vector<std::int64_t> captured_at_ms;
    std::vector<Correction> corrections;
    std::optional<Sources> kept;  // none: dropped
  };
  const std::vector<Case> cases = {
      {"no corrections", deploy, {}, {}, Sources{0, 1}},
      {"fact_wrong, same fact in other words", deploy, {}, {correction("fact_wrong", "deploy failed friday")},
       std::nullopt},
      {"fact_wrong, negated", deploy, {}, {correction("fact_wrong", "The deploy did not fail on Friday")},
       Sources{0, 1}},
      {"fact_wrong on a reading drops the claim",
       Claim{"Unclear when it broke.", {0, 1}, {wrong_reading, other_reading}},
       {},
       {correction("fact_wrong", "deploy failed Friday")},
       std::nullopt},
      {"stale, every source at or before the cutoff", deploy, {100, 200},
       {correction("stale", "the deploy failed on friday", {}, 200)}, std::nullopt},
      {"stale, one source after the cutoff", deploy, {100, 201},
       {correction("stale", "the deploy failed on friday", {}, 200)}, Sources{0, 1}},
      {"stale, one source without a time", deploy, {100},
       {correction("stale", "the deploy failed on friday", {}, 200)}, Sources{0, 1}},
      {"stale, claim without sources", Claim{"The deploy failed on Friday.", {}, {}}, {},
       {correction("stale", "the deploy failed on friday", {}, 200)}, Sources{}},
      {"stale needs the same fingerprint", deploy, {100, 200},
       {correction("stale", "deploy failed friday", {}, 200)}, Sources{0, 1}},
      {"source_unsupported rejecting one of two", deploy, {},
       {correction("source_unsupported", "The deploy failed on Friday!", {1})}, Sources{0}},
      {"source_unsupported rejecting both", deploy, {},
       {correction("source_unsupported", "The deploy failed on Friday!", {0, 1})}, std::nullopt},
      {"source_unsupported on a claim without sources", Claim{"The deploy failed on Friday.", {}, {}}, {},
       {correction("source_unsupported", "The deploy failed on Friday", {3})}, std::nullopt},
      {"source_unsupported twice, one source each", Claim{"The deploy failed on Friday.", {0, 1, 2}, {}}, {},
       {correction("source_unsupported", "the deploy failed on friday", {0}),
        correction("source_unsupported", "the deploy failed on friday", {2})},
       Sources{1}},
      {"unknown kind has no effect", deploy, {}, {correction("too_long", "The deploy failed on Friday.")},
       Sources{0, 1}},
      {"a correction of another claim", deploy, {}, {correction("source_unsupported", "Builds are green", {0, 1})},
       Sources{0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // captured_at_ms may be shorter than the snippets, which is how the "without a time" row
    // leaves snippet 1 with no time.
    const Ask ask{.question = "q", .snippets = {"a", "b", "c"}, .captured_at_ms = c.captured_at_ms,
                  .corrections = c.corrections};
    const std::vector<Claim> out = apply_corrections({c.claim}, ask);
    // An empty optional marks a row whose claim is expected to be dropped.
    if (!c.kept) {
      EXPECT_TRUE(out.empty());
      continue;
    }
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].sources, *c.kept);
    // A correction only trims sources; the claim text always comes through unchanged.
    EXPECT_EQ(out[0].text, c.claim.text);
  }
}

// The fact_wrong correction's fingerprint equals the second claim's, so only that one is removed
// and the other two keep their relative order.
TEST(ApplyCorrections, KeepsTheOrderOfTheSurvivors) {
  const Ask ask{.question = "q", .corrections = {correction("fact_wrong", "second claim here")}};
  const std::vector<Claim> out =
      apply_corrections({{"First claim holds.", {}, {}}, {"Second claim here.", {}, {}}, {"Third one.", {}, {}}}, ask);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].text, "First claim holds.");
  EXPECT_EQ(out[1].text, "Third one.");
}

}  // namespace
}  // namespace vesk_answer::hosted
