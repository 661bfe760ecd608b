// The relation batch walk over a small store: order, privacy rules, furniture, dedup and limits.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "relations_fixture.h"
#include "vesk_daemon/relations/relate_batch.h"

namespace vesk_daemon_test {
namespace {

using vesk_daemon::relate_batch;
using vesk_daemon::RelateBatch;
using vesk_types::FrameId;

class RelateBatchTest : public RelationsTest {
 protected:
  std::optional<RelateBatch> batch(const vesk_store::blocklist::Blocklist& rules = {}) {
    auto result = relate_batch(store_, rules, kExtractor);
    EXPECT_TRUE(result) << (result ? "" : result.error().text());
    return result ? std::move(*result) : std::nullopt;
  }
  static std::vector<std::string> texts(const RelateBatch& b) {
    std::vector<std::string> out;
    for (const auto& t : b.batch.texts()) out.push_back(t.text);
    return out;
  }
};

TEST_F(RelateBatchTest, NoUnreadFrameGivesNoBatch) {
  EXPECT_EQ(batch(), std::nullopt);
  const FrameId read = frame(1'000, {"planning the release"});
  ASSERT_TRUE(store_.mark_frames_read(std::vector{read}, kExtractor, 2'000));
  EXPECT_EQ(batch(), std::nullopt);
  // Read marks belong to one extractor: another name reads the frame again.
  auto other = relate_batch(store_, {}, "another-extractor");
  ASSERT_TRUE(other);
  ASSERT_TRUE(*other);
  EXPECT_EQ((*other)->frames_read, std::vector{read});
}

TEST_F(RelateBatchTest, FramesNewestFirstLinesInOrder) {
  const FrameId older = frame(1'000, {"alpha one", "alpha two"});
  const FrameId newer = frame(2'000, {"beta one", "beta two"});
  auto b = batch();
  ASSERT_TRUE(b);
  EXPECT_EQ(b->frames_read, (std::vector{newer, older}));
  EXPECT_EQ(texts(*b), (std::vector<std::string>{"beta one", "beta two", "alpha one", "alpha two"}));
  EXPECT_EQ(b->batch.frames(), (std::vector{newer, newer, older, older}));
}

TEST_F(RelateBatchTest, BlockedFramesAreExaminedButSendNothing) {
  const FrameId vault = frame(2'000, {"the vault's secret note"}, "com.vault");
  const FrameId editor = frame(1'000, {"editor text"});
  auto b = batch(blocking("com.vault"));
  ASSERT_TRUE(b);
  EXPECT_EQ(b->frames_read, (std::vector{vault, editor}));
  EXPECT_EQ(texts(*b), std::vector<std::string>{"editor text"});
  // The same frame is sent once the rule is gone: the rules are the caller's of this moment.
  auto open = batch();
  ASSERT_TRUE(open);
  EXPECT_EQ(texts(*open), (std::vector<std::string>{"the vault's secret note", "editor text"}));
}

TEST_F(RelateBatchTest, NothingSendableGivesNoBatchAndNoFrames) {
  frame(1'000, {"one"}, "com.vault");
  frame(2'000, {"two"}, "com.vault");
  frame(3'000, {"   "});
  EXPECT_EQ(batch(blocking("com.vault")), std::nullopt);
  // Nothing was marked read by the walk itself.
  auto unread = store_.frames_unread_by(kExtractor, 64);
  ASSERT_TRUE(unread);
  EXPECT_EQ(unread->size(), 3u);
}

TEST_F(RelateBatchTest, NoCredentialLeavesInTheClear) {
  frame(1'000, {"deploy with AKIAIOSFODNN7EXAMPLE today", "token ghp_abcdefghijklmnopqrstuvwxyz0123456789 set",
                "plain words stay"});
  auto b = batch();
  ASSERT_TRUE(b);
  for (const auto& text : b->batch.outbound()) {
    EXPECT_EQ(text.find("AKIAIOSFODNN7EXAMPLE"), std::string::npos) << text;
    EXPECT_EQ(text.find("ghp_abcdefghijklmnopqrstuvwxyz0123456789"), std::string::npos) << text;
  }
  EXPECT_EQ(b->batch.outbound().back(), "plain words stay");
}

TEST_F(RelateBatchTest, RecurringFurnitureIsLeftOut) {
  // Eleven frames show the same toolbar line: more than the threshold of 10.
  for (int i = 0; i < 11; ++i) frame(1'000 + i, {"File Edit View Help", "note " + std::to_string(i)});
  auto b = batch();
  ASSERT_TRUE(b);
  EXPECT_EQ(b->frames_read.size(), 11u);
  for (const auto& text : texts(*b)) EXPECT_NE(text, "File Edit View Help");
  EXPECT_EQ(texts(*b).front(), "note 10");
}

TEST_F(RelateBatchTest, LinesOfEarlierFramesAreNotRepeated) {
  const std::string head(100, 'x');
  frame(1'000, {head + " older tail", "older only"});
  frame(2'000, {head + " newer tail", "twice", "twice"});
  auto b = batch();
  ASSERT_TRUE(b);
  // The older frame's line shares its first 100 characters with a newer line; a line repeated
  // inside one frame stays.
  EXPECT_EQ(texts(*b), (std::vector<std::string>{head + " newer tail", "twice", "twice", "older only"}));
}

TEST_F(RelateBatchTest, DedupKeyCountsCharactersNotBytes) {
  // 100 two-byte characters make the key; a difference after them does not count.
  std::string head;
  for (int i = 0; i < 100; ++i) head += "é";
  frame(1'000, {head + "a"});
  frame(2'000, {head + "b"});
  auto b = batch();
  ASSERT_TRUE(b);
  EXPECT_EQ(texts(*b), std::vector<std::string>{head + "b"});
}

TEST_F(RelateBatchTest, FirstFrameIsTakenWholeAndTheNextWaits) {
  std::vector<std::string> long_lines;
  for (int i = 0; i < 20; ++i) long_lines.push_back(std::string(1'000, static_cast<char>('a' + i)));
  const FrameId next = frame(1'000, {"small next frame"});
  const FrameId big = frame(2'000, long_lines);
  auto b = batch();
  ASSERT_TRUE(b);
  EXPECT_EQ(b->frames_read, std::vector{big});
  // The batch builder keeps only the first lines within its character budget, the bound included.
  EXPECT_EQ(b->batch.texts().size(), 12u);
  auto unread = store_.frames_unread_by(kExtractor, 64);
  ASSERT_TRUE(unread);
  EXPECT_EQ(*unread, (std::vector{big, next}));
}

TEST_F(RelateBatchTest, StopsAtTheCharacterBudget) {
  // Four frames of 5,000 characters: two fit, the third would pass 12,000.
  for (int i = 0; i < 4; ++i) frame(1'000 + i, {std::string(5'000, 'a' + i)});
  auto b = batch();
  ASSERT_TRUE(b);
  EXPECT_EQ(b->frames_read.size(), 2u);
}

TEST_F(RelateBatchTest, TakesAtMostTheFrameLimit) {
  for (int i = 0; i < 70; ++i) frame(1'000 + i, {"line " + std::to_string(i)});
  auto many = batch();
  ASSERT_TRUE(many);
  EXPECT_EQ(many->frames_read.size(), vesk_daemon::kBatchFrames);
  EXPECT_EQ(texts(*many).front(), "line 69");
}

}  // namespace
}  // namespace vesk_daemon_test
