// The orphan sweep and the frames of a node.

#include <algorithm>

#include "redaction_fixture.h"
#include "vesk_base/log.h"
#include "vesk_store/retention.h"

namespace vesk_store::testing {
namespace {

// Uses the redaction fixture unchanged.
class RetentionSweepTest : public RedactionTest {};

TEST_F(RetentionSweepTest, RemovesOnlyUnnamedRegularFiles) {
  const auto live = frame(1, 100, std::string("seg/live.jpg"));
  const auto forgotten = frame(2, 250, std::string("seg/forgotten.jpg"));
  // A Forget whose file step never ran: the row is gone, the file is not.
  exec("DELETE FROM frames WHERE id = " + std::to_string(forgotten.value));
  ASSERT_TRUE(fsprivacy::write_private_file(frames_dir() / "deep/er/stray.bin", std::vector<std::byte>(7)));
  // Files named .metadata_never_index are kept wherever they sit, both at the top of the tree and
  // nested.
  ASSERT_TRUE(fsprivacy::write_private_file(frames_dir() / "deep/.metadata_never_index", {}));
  // The symlink points at the orphaned file; it is not a regular file, so it stays even after its
  // target is removed.
  fs::create_symlink(frames_dir() / "seg/forgotten.jpg", frames_dir() / "seg/link.jpg");
  const auto outside = frames_dir().parent_path() / "outside-target.bin";
  ASSERT_TRUE(fsprivacy::write_private_file(outside, std::vector<std::byte>(3)));
  // The link points at the directory holding the frames tree, user.db and the outside file. If the
  // sweep descended through it, it would reach files it must not remove.
  fs::create_directory_symlink(frames_dir().parent_path(), frames_dir() / "dirlink");

  vesk_base::log::Capture logs;
  auto swept = store().sweep_orphan_files();
  ASSERT_TRUE(swept) << swept.error().message();
  EXPECT_EQ(swept->files_removed, 2u);
  EXPECT_EQ(swept->bytes_freed, 257);

  EXPECT_TRUE(fs::exists(image_path(live)));
  EXPECT_TRUE(fs::exists(frames_dir() / ".metadata_never_index"));
  EXPECT_TRUE(fs::exists(frames_dir() / "deep/.metadata_never_index"));
  EXPECT_FALSE(fs::exists(frames_dir() / "seg/forgotten.jpg"));
  EXPECT_FALSE(fs::exists(frames_dir() / "deep/er/stray.bin"));
  EXPECT_TRUE(fs::is_directory(frames_dir() / "deep/er"));  // directories stay
  EXPECT_TRUE(fs::is_symlink(frames_dir() / "seg/link.jpg"));
  EXPECT_TRUE(fs::exists(outside));  // never followed out of the tree
  EXPECT_TRUE(fs::exists(frames_dir().parent_path() / "user.db"));

  auto records = logs.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].message, "reclaimed orphaned frame payloads");
  EXPECT_EQ(*records[0].field("removed"), "2");
  EXPECT_EQ(*records[0].field("freed"), "257");

  // A second sweep finds nothing, returns an all-zero result and logs nothing.
  auto clean = store().sweep_orphan_files();
  ASSERT_TRUE(clean);
  EXPECT_EQ(*clean, retention::SweepResult{});
  EXPECT_EQ(logs.records().size(), 1u);  // nothing removed, nothing logged
  fs::remove(frames_dir() / "dirlink");
  fs::remove(outside);
}

TEST_F(RetentionSweepTest, MissingFramesDirectoryGivesNothing) {
  const auto aside = frames_dir().parent_path() / "frames-aside";
  fs::rename(frames_dir(), aside);
  auto swept = store().sweep_orphan_files();
  // The directory is moved back before asserting, so a failed assertion cannot leave the frames
  // tree missing for later tests.
  fs::rename(aside, frames_dir());
  ASSERT_TRUE(swept) << swept.error().message();
  EXPECT_EQ(*swept, retention::SweepResult{});
}

TEST_F(RetentionSweepTest, FramesOfFollowsRetirementChains) {
  const auto a = node("a");
  const auto b = node("b");
  const auto c = node("c");
  const auto other = node("other");
  // This builds the chain c into b into a: b is retired into a, and c into b.
  exec("UPDATE nodes SET retired_into_id = " + std::to_string(a.value) + ", retired_at_ms = 1 WHERE id = " +
       std::to_string(b.value));
  exec("UPDATE nodes SET retired_into_id = " + std::to_string(b.value) + ", retired_at_ms = 1 WHERE id = " +
       std::to_string(c.value));
  const auto f1 = frame(1);
  const auto f2 = frame(2);
  const auto f3 = frame(3);
  const auto f4 = frame(4);
  sight(c, f3);
  sight(a, f3);
  sight(b, f1);
  sight(a, f1);
  sight(other, f2);
  sight(c, f4);

  // The result holds a's sightings plus those of every node retired into it, directly or through
  // b. It is sorted ascending and lists f3 once, while f2, seen only by the other node, is left
  // out.
  auto frames = store().frames_of(a);
  ASSERT_TRUE(frames) << frames.error().message();
  EXPECT_EQ(*frames, (std::vector{f1, f3, f4}));
  auto of_b = store().frames_of(b);
  ASSERT_TRUE(of_b);
  EXPECT_EQ(*of_b, (std::vector{f1, f3, f4}));
  // Asked for from c, only c's own frames come back. The walk follows nodes retired into the one
  // asked for, not the node it was retired into.
  auto of_c = store().frames_of(c);
  ASSERT_TRUE(of_c);
  EXPECT_EQ(*of_c, (std::vector{f3, f4}));
}

}  // namespace
}  // namespace vesk_store::testing
