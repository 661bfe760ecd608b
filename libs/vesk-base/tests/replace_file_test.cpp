// Replacing a private file whole: the mode, the old file on failure, no temporary left behind.

#include "vesk_base/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "vesk_base/unique_fd.h"
#include "vesk_testing/temp_dir.h"

namespace vesk_base {
namespace {

namespace fs = std::filesystem;

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

std::string contents(const fs::path& path) {
  std::ostringstream out;
  out << std::ifstream(path).rdbuf();
  return out.str();
}

// Views the text's characters as bytes, without a terminating zero.
std::span<const std::byte> bytes_of(std::string_view text) { return std::as_bytes(std::span(text)); }

class ReplacePrivateFile : public ::testing::Test {
 protected:
  vesk_testing::TempDir dir_;
  // Declared after dir_, so the directory already exists when it is opened as the descriptor the
  // function takes.
  UniqueFd dir_fd_{::open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
};

TEST_F(ReplacePrivateFile, ReplacesTheWholeFileOwnerOnlyWhateverTheUmask) {
  std::ofstream(dir_ / "item") << "an older and longer text";
  ::chmod((dir_ / "item").c_str(), 0644);
  const mode_t old_mask = ::umask(0277);  // would leave a new file read-only for its owner
  auto r = replace_private_file(dir_fd_.get(), "item", bytes_of("new"), dir_.path());
  ::umask(old_mask);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(contents(dir_ / "item"), "new");
  struct stat st{};
  ASSERT_EQ(::stat((dir_ / "item").c_str(), &st), 0);
  // 0600 despite umask 0277, which alone would have left 0400 (0600 & ~0277).
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  // Only item remains: the temporary name used before the rename is gone.
  EXPECT_EQ(names_in(dir_.path()), std::set<std::string>{"item"});
}

TEST_F(ReplacePrivateFile, AFailedRenameLeavesTheNameAsItWasAndNoTemporary) {
  // A folder with something in it cannot be replaced by a file.
  fs::create_directories(dir_ / "item" / "inside");
  auto r = replace_private_file(dir_fd_.get(), "item", bytes_of("new"), dir_.path());
  ASSERT_FALSE(r);
  // The rename of a file onto a non-empty directory fails, and the error is reported under the
  // target's name rather than the temporary's.
  EXPECT_EQ(r.error().kind, std::errc::is_a_directory);
  EXPECT_EQ(r.error().message, (dir_ / "item").string() + ": Is a directory");
  EXPECT_TRUE(fs::is_directory(dir_ / "item" / "inside"));
  // The failure path removed the temporary, so only the untouched directory is listed.
  EXPECT_EQ(names_in(dir_.path()), std::set<std::string>{"item"});
}

}  // namespace
}  // namespace vesk_base
