// Finding transcripts: names, sorting, link loops, files reachable twice and links out of the root.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "transcript_fixture.h"
#include "vesk_extract/sessions.h"
#include "vesk_testing/scoped_env.h"
#include "vesk_testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace vesk_extract::sessions;
using vesk_extract_test::write_lines;

// The root is made canonical so that the expected paths compare equal to the paths discover
// returns, which are resolved.
class Discover : public ::testing::Test {
 protected:
  Discover() { fs::create_directories(root_); }
  void touch(const fs::path& relative) { write_lines(root_ / relative, {"{}"}); }
  std::vector<fs::path> run() { return discover(root_, report_); }

  vesk_testing::TempDir dir_;
  fs::path root_ = fs::canonical(dir_.path()) / "root";
  ScanReport report_;
};

// Only regular files whose extension is exactly ".jsonl" are listed, and a directory with that
// suffix is entered. Sorting is by component: "a/z/w.jsonl" comes before "a-b/y.jsonl" because "a"
// < "a-b", even though bytewise '-' (0x2D) sorts before '/' (0x2F).
TEST_F(Discover, ListsJsonlFilesSortedByComponent) {
  for (const char* name : {"b/x.jsonl", "a-b/y.jsonl", "a/z/w.jsonl", "a.jsonl", "notes.jsonl.bak", "upper.JSONL",
                           ".jsonl", "dir.jsonl/inner.jsonl", "plain"}) {
    touch(name);
  }
  EXPECT_EQ(run(), (std::vector<fs::path>{root_ / "a/z/w.jsonl", root_ / "a-b/y.jsonl", root_ / "a.jsonl",
                                          root_ / "b/x.jsonl", root_ / "dir.jsonl/inner.jsonl"}));
  EXPECT_EQ(report_.skipped, 0u);
}

TEST_F(Discover, MissingRootGivesNothing) {
  EXPECT_TRUE(discover(dir_ / "absent", report_).empty());
  // A path through a nonexistent "..." component gives nothing instead of failing.
  EXPECT_TRUE(discover(dir_ / "root" / "..." / "x", report_).empty());
}

// The symbolic alias resolves to "p/s.jsonl", the same file as the hard link, and the least of
// these paths is kept. Loops back into the root are not counted as skipped.
TEST_F(Discover, LinkLoopsAndFilesReachableTwiceAreListedOnce) {
  touch("p/s.jsonl");
  fs::create_directory_symlink(root_, root_ / "p" / "back-to-root");
  fs::create_directory_symlink(root_ / "p", root_ / "p-again");
  fs::create_symlink(root_ / "p/s.jsonl", root_ / "alias.jsonl");
  fs::create_hard_link(root_ / "p/s.jsonl", root_ / "hard.jsonl");
  EXPECT_EQ(run(), (std::vector<fs::path>{root_ / "hard.jsonl"}));  // one file, under its least path
  EXPECT_EQ(report_.skipped, 0u);
}

// The four skipped entries are the link to "/", the directory link outside the root, the file link
// outside the root, and the dangling link.
TEST_F(Discover, LinksOutOfTheRootAreSkippedAndCounted) {
  touch("in.jsonl");
  write_lines(dir_ / "outside" / "secret.jsonl", {"{}"});
  fs::create_directory_symlink("/", root_ / "slash");
  fs::create_directory_symlink(dir_ / "outside", root_ / "out-dir");
  fs::create_symlink(dir_ / "outside" / "secret.jsonl", root_ / "out.jsonl");
  fs::create_symlink(root_ / "nowhere", root_ / "dangling.jsonl");
  EXPECT_EQ(run(), (std::vector<fs::path>{root_ / "in.jsonl"}));
  EXPECT_EQ(report_.skipped, 4u);
}

// Results are reported under the link's target rather than under the link itself.
TEST_F(Discover, RootGivenThroughALinkStaysUnderItsTarget) {
  touch("s.jsonl");
  fs::create_directory_symlink(root_, dir_ / "link-to-root");
  ScanReport report;
  EXPECT_EQ(discover(dir_ / "link-to-root", report), (std::vector<fs::path>{root_ / "s.jsonl"}));
}

// The FIFO is not a regular file, so discovery counts it as skipped.
TEST_F(Discover, NonRegularFilesAreSkipped) {
  ASSERT_EQ(::mkfifo((root_ / "pipe.jsonl").c_str(), 0600), 0);
  EXPECT_TRUE(run().empty());
  EXPECT_EQ(report_.skipped, 1u);
  // Handed to a reader directly, a FIFO never blocks it.
  EXPECT_FALSE(parse_file(root_ / "pipe.jsonl", report_));
}

TEST_F(Discover, UnreadableDirectoryIsCounted) {
  // Running as root bypasses permission bits, so the directory could not be locked.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every directory";
  touch("locked/s.jsonl");
  fs::permissions(root_ / "locked", fs::perms::none);
  EXPECT_TRUE(run().empty());
  EXPECT_EQ(report_.skipped, 1u);
  // Access is restored so the temporary directory can be removed.
  fs::permissions(root_ / "locked", fs::perms::owner_all);
}

// Both roots are built from HOME, and with HOME unset neither root exists.
TEST(HistoryRoots, UnderHomeOrNone) {
  {
    vesk_testing::ScopedEnv home("HOME", "/h");
    EXPECT_EQ(claude_history_root(), fs::path("/h/.claude/projects"));
    EXPECT_EQ(codex_history_root(), fs::path("/h/.codex/sessions"));
  }
  vesk_testing::ScopedEnv home("HOME", std::nullopt);
  EXPECT_EQ(claude_history_root(), std::nullopt);
  EXPECT_EQ(codex_history_root(), std::nullopt);
}

}  // namespace
