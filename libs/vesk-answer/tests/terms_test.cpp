// Content terms, negation, numbers, the same-fact test, relevance and the conflict sentence.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vesk_answer/hosted/corrections.h"
#include "vesk_answer/hosted/terms.h"

namespace vesk_answer::hosted {
namespace {

using Terms = std::vector<std::string>;

// Text is lower-cased, including non-ASCII letters (ÉCOLE becomes école), and split at punctuation
// ("v1.2" becomes v1 and 2). Stop words are dropped. At most one suffix is removed, so "builds"
// becomes "build" and goes no further. A run of CJK characters becomes overlapping two-character
// terms (部署失败 gives three), a lone character stays as it is, and Latin letters next to CJK form
// separate terms.
TEST(ContentTerms, LowerCasesDropsStopWordsAndStripsOneSuffix) {
  struct Case {
    const char* text;
    Terms terms;
  };
  const std::vector<Case> cases = {
      {"The builds were failing", {"build", "fail"}},
      {"it is a test of the API", {"test", "api"}},
      {"surprisingly", {"surpris"}},      // ingly, 12 bytes
      {"gladly", {"gladly"}},             // too short for edly
      {"repeatedly", {"repeat"}},         // edly
      {"deployment", {"deploy"}},         // ment
      {"running sing", {"runn", "sing"}},  // ing needs 6 bytes
      {"patched fed", {"patch", "fed"}},  // ed needs 5 bytes
      {"matches goes", {"match", "goes"}},  // es needs 7 bytes
      {"tests builds bus", {"tests", "build", "bus"}},  // s needs 6 bytes
      {"sings", {"sings"}},
      {"Node20 v1.2", {"node20", "v1", "2"}},
      {"ÉCOLE école", {"école", "école"}},
      {"don't", {"don", "t"}},
      {"部署", {"部署"}},
      {"部署失败", {"部署", "署失", "失败"}},
      {" 错 ", {"错"}},
      {"build部署ok", {"build", "部署", "ok"}},
      {"ひらがな", {"ひら", "らが", "がな"}},
      {"한국어", {"한국", "국어"}},
      {"", {}},
      {"the and of", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(content_terms(c.text), c.terms);
  }
}

TEST(SemanticFactMatch, NegationAndNumbers) {
  using semantic_fact_match::negated;
  using semantic_fact_match::numbers;
  // negated matches whole words, n't forms and CJK negations. Words that merely contain "no" or
  // "not" (nothing, notable, knot, snow) do not count.
  for (const char* text : {"the deploy did not fail", "NOT done", "it isn't there", "wasn't", "didn't run",
                           "never", "without tests", "no", "部署不成功", "没有", "無", "无"})
    EXPECT_TRUE(negated(text)) << text;
  for (const char* text : {"the deploy did fail", "nothing", "notable", "knot", "snow", "Ñot", ""})
    EXPECT_FALSE(negated(text)) << text;
  // numbers keeps, in order and with duplicates, every term that holds a digit.
  EXPECT_EQ(numbers({"port", "8080", "v2", "open", "8080"}), (Terms{"8080", "v2", "8080"}));
  EXPECT_EQ(numbers({"port", "open"}), Terms{});
}

// Equal fingerprints match despite case, punctuation and '#'. Otherwise, a difference in negation
// or in numbers refutes the match. Failing both, the term sets must overlap closely: 3 of 4
// matches, but 2 of 3 and 3 of 6 do not, and a one-term side never matches.
TEST(FactWrongMatch, SameFactAcrossWordingButNotAcrossNegationOrNumbers) {
  struct Case {
    const char* wrong;
    const char* candidate;
    bool match;
  };
  const std::vector<Case> cases = {
      {"Build #42 passed!", "build 42 passed", true},  // same fingerprint
      {"?!", "...", true},                             // both fingerprints empty
      {"the deploy did not fail", "the deploy did fail", false},
      {"port 8080 is open", "port 8081 is open", false},
      {"deploy failed", "failed deploy", true},
      {"deploy failed", "deploy failed server", false},            // two of three
      {"deploy failed server", "deploy failed server today", true},  // three of four
      {"deploy failed server", "deploy failed server today build cache", false},  // three of six
      {"deploy", "deploy now", false},  // the smaller set needs two terms
      {"the", "deploy", false},         // no terms on one side
      {"deploy failed server", "deploy broke server", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.wrong) + " / " + c.candidate);
    EXPECT_EQ(fact_wrong_match(c.wrong, c.candidate), c.match);
  }
}

// "The release branch was cut" has three terms. Two shared with the question is enough, one is
// not. A prepared snippet can supply the shared terms instead. A one-term claim needs only one,
// and a claim with no terms is never relevant.
TEST(CorrectionRelevant, TheQuestionOrAPreparedTextMustShareTerms) {
  const std::vector<std::string> none;
  const std::vector<std::string> snippets = {"unrelated screen text", "the release branch was cut"};
  struct Case {
    const char* name;
    const char* question;
    const std::vector<std::string>* texts;
    const char* claim;
    bool relevant;
  };
  const std::vector<Case> cases = {
      {"question shares two terms", "when was the release branch made?", &none, "The release branch was cut", true},
      {"question shares one of three", "what about the release?", &none, "The release branch was cut", false},
      {"a snippet shares them", "what happened?", &snippets, "The release branch was cut", true},
      {"one-term claim needs one", "is the deploy ok", &none, "deploy", true},
      {"claim without terms", "the deploy", &snippets, "it was the", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(correction_relevant(c.question, *c.texts, c.claim), c.relevant);
  }
}

// Any Han, kana or Hangul character selects the Chinese sentence, so Japanese and Korean questions
// get it too. Empty text falls back to English.
TEST(CorrectionConflictText, ChineseForAnyCjkQuestion) {
  const std::string english =
      "The available evidence only supports a claim you previously corrected, so I cannot repeat it as fact.";
  const std::string chinese = "现有证据只能得出一条你之前已经纠正过的说法，所以我不能把它当作事实重复。";
  EXPECT_EQ(correction_conflict_text("what was I doing?"), english);
  EXPECT_EQ(correction_conflict_text(""), english);
  EXPECT_EQ(correction_conflict_text("我刚才在做什么"), chinese);
  EXPECT_EQ(correction_conflict_text("何をしていた？ かな"), chinese);
  EXPECT_EQ(correction_conflict_text("무엇을 했나요"), chinese);
}

}  // namespace
}  // namespace vesk_answer::hosted
