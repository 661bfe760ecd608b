// The pure label tests: OCR-confusable characters, cut-off paths and misread parts.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "vesk_store/knowledge/label_match.h"

namespace {

using vesk_store::knowledge::LabelMatch;
using vesk_store::knowledge::misread_parts;
using vesk_store::knowledge::only_ocr_confusions;
using vesk_store::knowledge::same_thing;
using vesk_store::knowledge::SegmentCounts;

TEST(OnlyOcrConfusions, PairsOfLabels) {
  struct Case {
    std::string_view a, b;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"report_2024.txt", "rep0rt_2024.txt", true},
      {"report_2024.txt", "report_2024.txt", false},  // nothing differs
      {"Report", "report", false},                    // R and r are no pair
      {"REPORT_2024.TXT", "report_2024.txt", false},  // upper case confuses with nothing
      {"main.md", "main,md", true},
      {"a-b_c", "a_b-c", true},
      {"abc", "abd", false},
      {"file1.txt", "filel.txt", true},
      {"fi1e", "file", true},     // 1 and l
      {"1ist", "iist", true},     // 1 and i
      {"tilt", "lilt", true},     // t and l
      {"tilt", "iilt", false},    // t and i are no pair
      {"nice", "hice", true},     // n and h
      {"hub", "hud", false},      // b and d are no pair
      {"bhq", "hbg", true},       // b/h both ways, q/g
      {"dvv", "quy", true},       // d/q, v/u, v/y
      {"uy", "yu", false},        // u and y are no pair (each pairs only with v)
      {"ol", "0i", true},         // 0/o, l/i
      {"o", "oo", false},         // different counts, one a prefix of the other
      {"main.md", "main.mdx", false},
      {"é1", "él", true},         // multi-byte characters count once
      {"éa", "ab\xC3", false},    // equal bytes, different character counts
      {"", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(only_ocr_confusions(c.a, c.b), c.expected) << c.a << " / " << c.b;
    EXPECT_EQ(only_ocr_confusions(c.b, c.a), c.expected) << c.b << " / " << c.a << " (reversed)";
  }
}

TEST(SameThing, SuffixAndVariant) {
  struct Case {
    std::string_view a, b;
    std::optional<LabelMatch> expected;
  };
  const std::vector<Case> cases = {
      {"project/src/main.md", "src/main.md", LabelMatch::Suffix},
      {"src/main.md", "project/src/main.md", LabelMatch::Suffix},
      {"xproject/src/main.md", "ject/src/main.md", LabelMatch::Suffix},  // need not start at a separator
      {"src/main.md", "src/main.mb", std::nullopt},                     // d and b are no pair
      {"rep0rt.txt", "report.txt", LabelMatch::OcrVariant},             // ten characters each
      {"rep0rt.tx", "report.tx", std::nullopt},                         // nine characters each
      {"main.md", "project/main.md", std::nullopt},                     // the short one has seven
      {"src/main.md", "src/main.md", std::nullopt},                     // equal labels
      {"notes/a.txt", "notes/b.txt", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(same_thing(c.a, c.b), c.expected) << c.a << " / " << c.b;
  }
}

TEST(MisreadParts, AgainstSegmentCounts) {
  struct Case {
    std::string_view label;
    SegmentCounts counts;
    std::uint64_t expected;
  };
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  const std::vector<Case> cases = {
      {"rep0rt.txt", {{"report", 9}, {"rep0rt", 1}, {"txt", 12}}, 1},
      {"rep0rt.txt", {{"report", 2}, {"rep0rt", 1}}, 0},  // 2 is below the least support 3
      {"rep0rt.txt", {{"report", 5}, {"rep0rt", 2}}, 0},  // 5 is below 3 x 2
      {"rep0rt.txt", {{"report", 6}, {"rep0rt", 2}}, 1},
      {"rep0rt.txt", {{"report", 3}}, 1},                 // unknown part: own count 0, threshold 3
      {"rep0rt.txt", {}, 0},
      {"rep0rt/rep0rt_x", {{"report", 9}}, 2},            // a part twice counts twice
      {"//rep0rt..", {{"report", 9}}, 1},                 // empty parts are skipped
      {"Rep0rt.txt", {{"report", 9}}, 0},                 // parts are not lowercased
      {"report.txt", {{"report", 9}, {"rep0rt", 20}}, 0}, // 20 is below 3 x 9
      {"rep0rt", {{"report", kMax - 1}, {"rep0rt", kMax / 2}}, 0},  // 3 x own saturates, never wraps
  };
  for (const Case& c : cases) {
    EXPECT_EQ(misread_parts(c.label, c.counts), c.expected) << c.label;
  }
}

}  // namespace
