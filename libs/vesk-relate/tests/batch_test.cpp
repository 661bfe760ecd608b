// Building relation batches and tying labels back to frames.

#include "vesk_relate/batch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vesk_relate {
namespace {

using vesk_types::FrameId;
using Items = std::vector<Batch::Item>;

std::vector<FrameId> frames_of(const Batch& b) { return b.frames(); }

// The blank texts include U+3000, so blankness follows Unicode white space. Blank texts are
// skipped one by one, and later texts are still taken.
TEST(BatchBuild, BlankTextsAreSkippedWithoutEndingTheBatch) {
  const Items items = {{FrameId{1}, ""}, {FrameId{2}, " \n\t\u3000"}, {FrameId{3}, "  first  "}, {FrameId{4}, "\n"},
                       {FrameId{5}, "second"}};
  const auto batch = Batch::build(items);
  ASSERT_TRUE(batch);
  EXPECT_EQ(frames_of(*batch), (std::vector<FrameId>{FrameId{3}, FrameId{5}}));
  // Texts go as redaction returned them, not trimmed.
  EXPECT_EQ(batch->outbound(), (std::vector<std::string>{"  first  ", "second"}));
}

// build gives no batch for empty input or when every text is blank.
TEST(BatchBuild, NothingLeftIsNoBatch) {
  EXPECT_FALSE(Batch::build(Items{}));
  EXPECT_FALSE(Batch::build(Items{{FrameId{1}, " "}, {FrameId{2}, ""}}));
}

// The first text is taken whatever its length. A later text is added only while the total stays at
// most 12,000 characters, and the first that does not fit ends the batch. E.g. 6,000 + 6,000 =
// 12,000 fits, but adding the third text would make 12,001.
TEST(BatchBuild, TwelveThousandCharactersAfterTheFirstText) {
  struct Case {
    const char* name;
    std::vector<std::size_t> lengths;
    std::size_t taken;
  };
  const std::vector<Case> cases = {
      {"7,000 then 6,000: only the first", {7000, 6000}, 1},
      {"a single text of 20,000 is taken alone", {20000, 10}, 1},
      {"exactly 12,000 in all fits", {6000, 6000, 1}, 2},
      {"a text that does not fit ends the batch, even before smaller ones", {11000, 2000, 5}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Items items;
    for (std::size_t i = 0; i < c.lengths.size(); ++i)
      items.push_back({FrameId{static_cast<std::int64_t>(i + 1)}, std::string(c.lengths[i], 'a')});
    const auto batch = Batch::build(items);
    ASSERT_TRUE(batch);
    EXPECT_EQ(batch->texts().size(), c.taken);
  }
}

TEST(BatchBuild, CharactersAreScalarsNotBytes) {
  // 6,000 characters of two bytes each, twice: 12,000 characters, 24,000 bytes.
  std::string two_byte;
  for (int i = 0; i < 6000; ++i) two_byte += "\u00e9";
  const auto batch = Batch::build(Items{{FrameId{1}, two_byte}, {FrameId{2}, two_byte}});
  ASSERT_TRUE(batch);
  EXPECT_EQ(batch->texts().size(), 2u);
}

// Length is judged after redaction: 18 + 11,000 fits, whereas the raw 5,010 + 11,000 would not.
// The token survives only in pairs and never reaches sent_text.
TEST(BatchBuild, CredentialsAreRedactedAndCountAsTheirPlaceholder) {
  const std::string token = "ghp_" + std::string(5000, 'a');  // a 5,004-character GitHub token
  const auto batch = Batch::build(Items{{FrameId{1}, "token " + token}, {FrameId{2}, std::string(11000, 'b')}});
  ASSERT_TRUE(batch);
  ASSERT_EQ(batch->texts().size(), 2u);  // "token [redacted:1]" is 18 characters
  EXPECT_EQ(batch->texts()[0].text, "token [redacted:1]");
  EXPECT_EQ(batch->texts()[0].pairs.at(0).second, token);
  EXPECT_EQ(batch->sent_text().find("ghp_"), std::string::npos);
}

// Labels are matched trimmed and case-insensitively inside the texts, and the earliest frame wins.
// frame_of_pair prefers the first frame holding both labels, else the first label's frame. A blank
// label gives nullopt.
TEST(BatchFrames, LabelsLeadToTheFirstTextHoldingThem) {
  const auto batch =
      Batch::build(Items{{FrameId{10}, "Alpha only"}, {FrameId{20}, "Beta and GAMMA"}, {FrameId{30}, "gamma, alpha"}});
  ASSERT_TRUE(batch);
  EXPECT_EQ(batch->frame_of("gamma"), FrameId{20});  // found in the second and third: the second
  EXPECT_EQ(batch->frame_of("  ALPHA "), FrameId{10});
  EXPECT_EQ(batch->frame_of("delta"), std::nullopt);
  EXPECT_EQ(batch->frame_of(" \t"), std::nullopt);
  EXPECT_EQ(batch->frame_of(""), std::nullopt);

  EXPECT_EQ(batch->frame_of_pair("alpha", "gamma"), FrameId{30});  // both only in the third
  EXPECT_EQ(batch->frame_of_pair("Beta", "alpha"), FrameId{20});   // never together: the first label's
  EXPECT_EQ(batch->frame_of_pair("delta", "alpha"), std::nullopt);
  EXPECT_EQ(batch->frame_of_pair("alpha", " "), std::nullopt);
  EXPECT_EQ(batch->frame_of_pair("", "alpha"), std::nullopt);
}

// Texts are joined with "\n" and lower-cased by full Unicode rules: İ becomes i plus a combining
// dot, and Σ becomes σ.
TEST(BatchFrames, SentTextIsTheTextsJoinedAndLowerCased) {
  const auto batch = Batch::build(Items{{FrameId{1}, "ONE\nTwo"}, {FrameId{2}, "\u0130stanbul \u03a3"}});
  ASSERT_TRUE(batch);
  EXPECT_EQ(batch->sent_text(), "one\ntwo\ni\u0307stanbul \u03c3");
}

}  // namespace
}  // namespace vesk_relate
