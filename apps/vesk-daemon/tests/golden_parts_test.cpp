// The golden evaluation's own rules: the grep terms of a question, the p99 position and the
// verdict on cost.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "cli/golden/report.h"
#include "vesk_daemon/cli/golden.h"

namespace {

using namespace std::chrono_literals;
using vesk_daemon::cli::golden::golden_terms;

TEST(GoldenTerms, WordsOfThreeOrMoreLowerCasedInOrder) {
  struct Case {
    const char* question;
    std::vector<std::string> terms;
  };
  const std::vector<Case> cases = {
      {"why did the build fail on CI", {"why", "did", "the", "build", "fail"}},
      {"", {}},
      // Chinese, Japanese and Korean characters end a word and are no part of any term.
      {"abc修复def", {"abc", "def"}},
      {"构建为什么失败", {}},
      {"ビルドerror", {"error"}},
      {"한국어test", {"test"}},
      {"豈更車deploy", {"deploy"}},
      {"snake_case and kebab-case", {"snake_case", "and", "kebab-case"}},
      {"foo.bar/baz,qux:it's", {"foo", "bar", "baz", "qux"}},
      // Letters and digits of other scripts make words; length counts characters, not bytes.
      {"Café NAÏVE Straße ÉCOLE", {"café", "naïve", "straße", "école"}},
      {"éé ééé", {"ééé"}},
      {"Числа 123 ٣٤٥ x1", {"числа", "123", "٣٤٥"}},
      {"a an ab abc", {"abc"}},
      {"build Build BUILD", {"build", "build", "build"}},
      {"the build", {"the", "build"}},
  };
  for (const Case& c : cases) EXPECT_EQ(golden_terms(c.question), c.terms) << c.question;
}

// Times of 0, 1, ..., n - 1 ms, given in descending order.
std::vector<std::chrono::nanoseconds> descending_ms(int n) {
  std::vector<std::chrono::nanoseconds> times;
  for (int i = n - 1; i >= 0; --i) times.emplace_back(std::chrono::milliseconds(i));
  return times;
}

TEST(GoldenP99, PositionOfTheSortedTimes) {
  struct Case {
    int rows;
    std::uint64_t ms;  // equal to the position picked
  };
  for (const Case c : {Case{150, 148}, Case{100, 99}, Case{1, 0}, Case{0, 0}})
    EXPECT_EQ(vesk_daemon::cli::golden::p99_ms(descending_ms(c.rows)), c.ms) << c.rows;
  EXPECT_EQ(vesk_daemon::cli::golden::p99_ms({1999us}), 1u);  // truncated
}

TEST(GoldenVerdict, TwiceTheCostOrMoreIsAboveTheThresholdAndNothingMeasuredHasNone) {
  using vesk_daemon::cli::golden::Grep;
  using vesk_daemon::cli::golden::RowResult;
  struct Case {
    const char* name;
    std::vector<RowResult> rows;
    std::string opening;  // the totals and verdict lines
  };
  const std::string kill =
      "KILL THRESHOLD REACHED: under 2x. The constitution says re-examine the pre-digestion premise.\n";
  const std::string above = "Above the 2x threshold on cost.\n";
  const std::vector<Case> cases = {
      {"under",
       {{"a", "s", 6, 1, Grep{"x", 10}, 3ms}, {"b", "s", 4, 1, Grep{"y", 9}, 1ms}},
       "\ntotals  pre-digested 10 tokens · archaeology floor 19 tokens · advantage 1.9x · retrieval p99 3 ms\n" +
           kill},
      {"exactly twice",
       {{"a", "s", 10, 1, Grep{"x", 20}, 2ms}},
       "\ntotals  pre-digested 10 tokens · archaeology floor 20 tokens · advantage 2.0x · retrieval p99 2 ms\n" +
           above},
      // An unmeasured row's tokens stay out of the totals.
      {"unmeasured left out",
       {{"a", "s", 5, 1, Grep{"x", 50}, 0ms}, {"b", "s", 1000, 1, std::nullopt, 0ms}},
       "\ntotals  pre-digested 5 tokens · archaeology floor 50 tokens · advantage 10.0x · retrieval p99 0 ms\n" +
           above},
      {"nothing measured",
       {{"a", "s", 7, 2, std::nullopt, 4ms}},
       "\ntotals  pre-digested 0 tokens · archaeology floor 0 tokens · advantage n/a · retrieval p99 4 ms\n"
       "Nothing was measured, so there is no verdict on cost.\n"},
      {"no rows",
       {},
       "\ntotals  pre-digested 0 tokens · archaeology floor 0 tokens · advantage n/a · retrieval p99 0 ms\n"
       "Nothing was measured, so there is no verdict on cost.\n"},
  };
  for (const Case& c : cases) {
    vesk_daemon::cli::golden::Totals totals;
    for (const RowResult& row : c.rows) totals.add(row);
    const std::string text = totals.closing_text();
    EXPECT_EQ(text.substr(0, c.opening.size()), c.opening) << c.name;
    EXPECT_TRUE(text.ends_with("Cost alone does not settle the question.\n")) << c.name;
  }
}

}  // namespace
