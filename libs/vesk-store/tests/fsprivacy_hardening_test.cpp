// Backup and index exclusion, owner-only modes, whole-file writes, and the file systems that have
// no user attributes.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "vesk_base/log.h"
#include "vesk_store/fsprivacy.h"
#include "vesk_testing/temp_dir.h"

namespace vesk_store::fsprivacy {
namespace {

namespace fs = std::filesystem;

// Uses lstat so a link's own mode is read; on failure it returns a value above 07777, which no
// expected mode equals.
unsigned mode_of(const fs::path& p) {
  struct stat st{};
  if (::lstat(p.c_str(), &st) != 0) return 01000000;
  return st.st_mode & 07777;
}

// Yields the attribute's bytes, or nothing when it is absent or cannot be read.
std::optional<std::string> attr(const fs::path& p, std::string_view name) {
  char buf[64];
  const auto n = ::getxattr(p.c_str(), std::string(name).c_str(), buf, sizeof buf);
  if (n < 0) return std::nullopt;
  return std::string(buf, static_cast<std::size_t>(n));
}

// Creates the file through the code under test, then sets the given mode so that a test can start
// from a loose state.
void touch(const fs::path& p, unsigned mode) {
  ASSERT_TRUE(write_private_file(p, std::vector<std::byte>(3)));
  ASSERT_EQ(::chmod(p.c_str(), mode), 0);
}

class FsPrivacyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Tests under a file system without user attributes still check modes; the attribute checks
    // are skipped with a note.
    const auto probe = dir_ / "probe";
    touch(probe, 0600);
    // Only ENOTSUP turns the attribute checks off; success or any other error leaves them on.
    xattrs_ = ::setxattr(probe.c_str(), "user.vesk.probe", "1", 1, 0) == 0 || errno != ENOTSUP;
    fs::remove(probe);
    if (!xattrs_) std::cout << "[ note ] " << dir_ << " has no user extended attributes; attribute checks skipped\n";
  }

  // Excluded means the backup attribute reads "false".
  void expect_excluded(const fs::path& p) {
    if (xattrs_) {
      EXPECT_EQ(attr(p, backup_attribute), "false") << p;
    }
  }
  // A file left alone carries no backup attribute at all.
  void expect_not_excluded(const fs::path& p) {
    if (xattrs_) {
      EXPECT_EQ(attr(p, backup_attribute), std::nullopt) << p;
    }
  }

  vesk_testing::TempDir temp_{"vesk-fsprivacy"};
  // Declared after temp_, so temp_ is already built when its path is read.
  const fs::path dir_ = temp_.path();
  bool xattrs_ = true;
};

TEST_F(FsPrivacyTest, PrepareFramesDirCreatesMarksAndIsRepeatable) {
  const auto frames = dir_ / "data/frames.noindex";
  vesk_base::log::Capture logs;
  ASSERT_TRUE(prepare_frames_dir(frames));
  EXPECT_EQ(mode_of(frames), 0700u);
  // Ancestors that the call creates are made 0700 as well.
  EXPECT_EQ(mode_of(dir_ / "data"), 0700u);  // created ancestors are private too
  const auto marker = frames / ".metadata_never_index";
  ASSERT_TRUE(fs::is_regular_file(marker));
  EXPECT_EQ(fs::file_size(marker), 0u);
  expect_excluded(frames);
  if (xattrs_) {
    EXPECT_EQ(attr(frames, index_attribute), "false");
  }

  // The second call must neither rewrite the marker nor log anything, so it can be repeated at
  // every start.
  const auto before = fs::last_write_time(marker);
  ASSERT_TRUE(prepare_frames_dir(frames));
  EXPECT_EQ(fs::last_write_time(marker), before);
  EXPECT_EQ(mode_of(frames), 0700u);
  EXPECT_TRUE(logs.records().empty());
}

TEST_F(FsPrivacyTest, PrepareFramesDirTightensOlderLooserTree) {
  const auto frames = dir_ / "frames.noindex";
  // Directories at 0755 and 0775 with files at 0644 and 0666 make up the loose tree.
  fs::create_directories(frames / "seg/sub");
  ::chmod(frames.c_str(), 0755);
  ::chmod((frames / "seg").c_str(), 0775);
  touch(frames / "seg/a.jpg", 0644);
  touch(frames / "seg/sub/b.jpg", 0666);
  touch(frames / "seg/tight.jpg", 0400);
  touch(dir_ / "elsewhere.txt", 0644);
  // A link inside the tree that points outside it.
  fs::create_symlink(dir_ / "elsewhere.txt", frames / "seg/link");

  ASSERT_TRUE(prepare_frames_dir(frames));
  EXPECT_EQ(mode_of(frames), 0700u);
  EXPECT_EQ(mode_of(frames / "seg"), 0700u);
  EXPECT_EQ(mode_of(frames / "seg/sub"), 0700u);
  EXPECT_EQ(mode_of(frames / "seg/a.jpg"), 0600u);
  EXPECT_EQ(mode_of(frames / "seg/sub/b.jpg"), 0600u);
  // 0400 is already owner-only, so it is not widened to 0600.
  EXPECT_EQ(mode_of(frames / "seg/tight.jpg"), 0400u);  // already private: left as it is
  EXPECT_EQ(mode_of(dir_ / "elsewhere.txt"), 0644u);   // a link's target is not ours to change
}

TEST_F(FsPrivacyTest, FramesDirWithoutNoindexSuffixWarnsOncePerCall) {
  const auto frames = dir_ / "frames";
  // The warning appears on both calls, so it is not silenced after the first.
  for (int call = 1; call <= 2; ++call) {
    vesk_base::log::Capture logs;
    ASSERT_TRUE(prepare_frames_dir(frames));
    auto records = logs.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, vesk_base::log::Level::warn);
    EXPECT_EQ(records[0].message, "frames directory does not end in .noindex; Spotlight's suffix rule will not apply");
    ASSERT_NE(records[0].field("path"), nullptr);
    EXPECT_EQ(*records[0].field("path"), frames.string());
  }
}

TEST_F(FsPrivacyTest, HardenDbCoversCompanionsThatExist) {
  const auto db = dir_ / "data/user.db";
  fs::create_directories(db.parent_path());
  ::chmod(db.parent_path().c_str(), 0755);
  touch(db, 0644);
  // With no -wal or -shm yet, only the database and its directory are hardened, and no companion
  // file is created.
  ASSERT_TRUE(harden_db(db));
  expect_excluded(db);
  EXPECT_EQ(mode_of(db), 0600u);
  EXPECT_EQ(mode_of(db.parent_path()), 0700u);
  EXPECT_FALSE(fs::exists(dir_ / "data/user.db-wal"));

  touch(dir_ / "data/user.db-wal", 0644);
  touch(dir_ / "data/user.db-shm", 0664);
  touch(dir_ / "data/other.db", 0644);
  // Once -wal and -shm exist they are covered too, while other.db in the same directory is left
  // alone.
  ASSERT_TRUE(harden_db(db));
  for (const char* name : {"user.db", "user.db-wal", "user.db-shm"}) {
    expect_excluded(dir_ / "data" / name);
    EXPECT_EQ(mode_of(dir_ / "data" / name), 0600u) << name;
  }
  expect_not_excluded(dir_ / "data/other.db");
  EXPECT_EQ(mode_of(dir_ / "data/other.db"), 0644u);

  // A database that does not exist gives an Io error rather than success.
  auto missing = harden_db(dir_ / "data/absent.db");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().is<error::Io>());
}

TEST_F(FsPrivacyTest, HardenLogDirTouchesOnlyItsOwnFiles) {
  // A missing log directory is not an error and is not created.
  EXPECT_TRUE(harden_log_dir(dir_ / "no-such-logs"));
  EXPECT_FALSE(fs::exists(dir_ / "no-such-logs"));

  const auto logs = dir_ / "Logs";
  fs::create_directories(logs / "old");
  touch(logs / "veskd.log", 0644);
  touch(logs / "old/archived.log", 0644);
  // Only the directory and the files directly in it are hardened; the subdirectory and its
  // contents keep their modes and get no attribute.
  ASSERT_TRUE(harden_log_dir(logs));
  expect_excluded(logs);
  expect_excluded(logs / "veskd.log");
  EXPECT_EQ(mode_of(logs / "veskd.log"), 0600u);
  expect_not_excluded(logs / "old");
  expect_not_excluded(logs / "old/archived.log");
  EXPECT_EQ(mode_of(logs / "old/archived.log"), 0644u);
}

TEST_F(FsPrivacyTest, PrivateDirsAndFiles) {
  const auto state = dir_ / "data/state";
  ASSERT_TRUE(harden_private_dir(state));
  EXPECT_EQ(mode_of(state), 0700u);
  ::chmod(state.c_str(), 0755);
  // Hardening again brings a directory loosened to 0755 back to 0700.
  ASSERT_TRUE(harden_private_dir(state));
  EXPECT_EQ(mode_of(state), 0700u);

  const auto image = dir_ / "frames.noindex/seg/1.jpg";
  const std::vector<std::byte> bytes(5, std::byte{1});
  ASSERT_TRUE(write_private_file(image, bytes));
  EXPECT_EQ(mode_of(image), 0600u);
  EXPECT_EQ(mode_of(image.parent_path()), 0700u);
  EXPECT_EQ(fs::file_size(image), 5u);
  ::chmod(image.c_str(), 0644);
  // Rewriting replaces the whole file, 5 bytes becoming 2, and resets its mode from 0644.
  ASSERT_TRUE(write_private_file(image, std::vector<std::byte>(2)));
  EXPECT_EQ(mode_of(image), 0600u);
  EXPECT_EQ(fs::file_size(image), 2u);

  // A link planted where an image goes is not written through.
  fs::create_symlink(dir_ / "victim", dir_ / "frames.noindex/seg/2.jpg");
  // The write fails and the link's target is never created.
  EXPECT_FALSE(write_private_file(dir_ / "frames.noindex/seg/2.jpg", bytes));
  EXPECT_FALSE(fs::exists(dir_ / "victim"));
}

std::string contents(const fs::path& p) {
  std::ostringstream out;
  out << std::ifstream(p).rdbuf();
  return out.str();
}

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

// A disk that fills up halfway through: the file size limit of a child process, with the signal it
// would raise ignored so that the write fails with EFBIG instead.
TEST_F(FsPrivacyTest, AWriteThatFailsHalfwayLeavesTheOldFileWholeAndNoTemporary) {
  const auto image = dir_ / "frames.noindex/seg/1.jpg";
  const std::string old_image = "the old image, whole";
  ASSERT_TRUE(write_private_file(image, std::as_bytes(std::span(old_image))));

  // The limit is set only in the child, so the test runner keeps its own.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // A 4096-byte limit against a 64 KiB write makes the write fail partway.
    const rlimit limit{4096, 4096};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
    auto r = write_private_file(image, std::vector<std::byte>(64 * 1024, std::byte{7}));
    // The child exits with _exit so the runner's copied atexit handlers and stdio buffers do not
    // run; codes 1, 2 and 3 mark the ways the setup can fail.
    if (r) ::_exit(1);
    if (!r.error().is<error::Io>()) ::_exit(2);
    // The Io error must carry file_too_large, the EFBIG that ignoring the signal lets through.
    const auto& io = r.error().get<error::Io>().source;
    ::_exit(io.kind == std::errc::file_too_large ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << "1: the write succeeded, 2: another error, 3: no limit";

  const std::string now = contents(image);
  // The old bytes must still be there, whole.
  EXPECT_TRUE(now == old_image) << "the image now holds " << now.size() << " other bytes";
  // Only 1.jpg remains, so the failed write left no temporary file behind.
  EXPECT_EQ(names_in(image.parent_path()), std::set<std::string>{"1.jpg"});
}

TEST_F(FsPrivacyTest, NulBytePathsAreRefusedByEveryFunction) {
  // Built with an explicit length of 8 so the NUL stays inside the path instead of ending it.
  const fs::path bad(std::string("frames\0x", 8));
  // One call for each public function, all given the same path.
  const std::vector<std::function<Result<void>()>> calls = {
      [&] { return exclude_from_backup(bad); },   [&] { return harden_db(bad); },
      [&] { return prepare_frames_dir(bad); },    [&] { return harden_log_dir(bad); },
      [&] { return harden_private_dir(bad); },    [&] { return write_private_file(bad, {}); },
  };
  // The index i in each message names the call that failed.
  for (std::size_t i = 0; i < calls.size(); ++i) {
    auto r = calls[i]();
    ASSERT_FALSE(r) << i;
    ASSERT_TRUE(r.error().is<error::Io>()) << i;
    EXPECT_EQ(r.error().get<error::Io>().source.kind, std::errc::invalid_argument) << i;
    EXPECT_EQ(r.error().get<error::Io>().source.message, "path contains a NUL byte") << i;
  }
}

TEST_F(FsPrivacyTest, MissingPathFailsExclusion) {
  auto r = exclude_from_backup(dir_ / "absent");
  ASSERT_FALSE(r);
  // A missing path is reported as no_such_file_or_directory.
  EXPECT_EQ(r.error().get<error::Io>().source.kind, std::errc::no_such_file_or_directory);
}

// procfs has no user attributes on any kernel; the refusal changes nothing there.
TEST_F(FsPrivacyTest, FileSystemWithoutAttributesIsNotedOnce) {
  const fs::path unsupported = "/proc/self/comm";
  // Skipped where this path accepts the attribute or fails with another error.
  if (::setxattr(unsupported.c_str(), "user.vesk.probe", "1", 1, 0) == 0 || errno != ENOTSUP) {
    GTEST_SKIP() << unsupported << " does not refuse user attributes with ENOTSUP here";
  }
  // Reset so a note logged by an earlier test cannot hide this one.
  detail::reset_unsupported_note();
  vesk_base::log::Capture logs;
  EXPECT_TRUE(exclude_from_backup(unsupported));
  EXPECT_TRUE(exclude_from_backup(unsupported));
  EXPECT_TRUE(exclude_from_backup("/proc/self/cmdline"));
  auto records = logs.records();
  // Three refused calls on two paths log one note, which carries the first path.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(*records[0].field("path"), unsupported.string());
}

}  // namespace
}  // namespace vesk_store::fsprivacy
