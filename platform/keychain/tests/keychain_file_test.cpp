// The file store: exact round trips, private modes, atomic replacement, and file names that no
// service or account can steer outside the directory.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <numeric>
#include <set>

#include <gtest/gtest.h>

#include "vesk_platform/keychain_file.h"
#include "vesk_testing/temp_dir.h"

namespace {

using namespace vesk_platform::keychain;
using vesk_testing::TempDir;
namespace fs = std::filesystem;

// Views the string's own bytes without copying, so the span is valid only while s is.
std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// lstat describes a symbolic link itself rather than its target. EXPECT is used, not ASSERT,
// because ASSERT cannot return from a function that returns a value.
mode_t mode_of(const fs::path& p) {
  struct stat st{};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

std::set<std::string> entries(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// dir is a subdirectory that does not exist yet, so tests can see whether the store creates it.
// Members are built in declaration order: tmp, then dir, then kc.
class FileKeychainTest : public ::testing::Test {
 protected:
  TempDir tmp;
  fs::path dir = tmp.path() / "keys";
  FileKeychain kc{dir};
};

TEST_F(FileKeychainTest, RoundTripsArbitraryBytesAndReplaces) {
  std::vector<std::uint8_t> all(256);
  // Values 0 to 255, so NUL and bytes that are not valid UTF-8 must round-trip too.
  std::iota(all.begin(), all.end(), 0);
  ASSERT_TRUE(kc.write("vesk.store.user", "vesk", all));
  EXPECT_EQ(kc.read("vesk.store.user", "vesk").value(), all);

  ASSERT_TRUE(kc.write("vesk.store.user", "vesk", bytes_of("second")));
  EXPECT_EQ(kc.read("vesk.store.user", "vesk").value(), std::vector<std::uint8_t>(bytes_of("second").begin(), bytes_of("second").end()));

  ASSERT_TRUE(kc.write("empty", "vesk", {}));
  EXPECT_TRUE(kc.read("empty", "vesk").value().empty());

  // Replacing leaves one file per item and no temporary files behind.
  EXPECT_EQ(entries(dir), (std::set<std::string>{FileKeychain::item_file_name("vesk.store.user", "vesk"),
                                                 FileKeychain::item_file_name("empty", "vesk")}));
}

TEST_F(FileKeychainTest, MissingItemsAndMissingDirectoryAreNotFound) {
  // Reading and removing before any write hit a missing directory, and both report item_not_found
  // rather than an I/O error.
  auto r = kc.read("vesk.store.user", "vesk");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().status, status::item_not_found);
  EXPECT_EQ(kc.remove("vesk.store.user", "vesk").error().status, status::item_not_found);
  EXPECT_FALSE(fs::exists(dir)) << "reading or deleting must not create the directory";

  ASSERT_TRUE(kc.write("a", "b", bytes_of("x")));
  ASSERT_TRUE(kc.remove("a", "b"));
  EXPECT_EQ(kc.read("a", "b").error().status, status::item_not_found);
  EXPECT_EQ(kc.remove("a", "b").error().status, status::item_not_found);
}

TEST_F(FileKeychainTest, DirectoryIsPrivateAndItemsAre0600WhateverTheUmask) {
  // With umask 0, default modes would come out wide open, so 0700 and 0600 can only come from the
  // store. The umask is restored before any assertion, so a failure cannot leak it into other
  // tests.
  mode_t old = ::umask(0);
  auto w = kc.write("vesk.store.user", "vesk", bytes_of("k"));
  ::umask(old);
  ASSERT_TRUE(w) << w.error().message;
  EXPECT_EQ(mode_of(dir), 0700u);
  EXPECT_EQ(mode_of(dir / FileKeychain::item_file_name("vesk.store.user", "vesk")), 0600u);

  // An existing directory with a wider mode is narrowed on the next write.
  ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
  ASSERT_TRUE(kc.write("vesk.store.user", "vesk", bytes_of("k2")));
  EXPECT_EQ(mode_of(dir), 0700u);
}

TEST_F(FileKeychainTest, NoServiceOrAccountNamesAPathOutsideTheDirectory) {
  const std::pair<std::string, std::string> hostile[] = {
      {"../escape", "vesk"}, {"..", ".."}, {"/etc/passwd", "x"}, {"a/b", "c/d"},
      {std::string("nul\0inside", 10), "vesk"}, {"\xff\xfe", "\x80"}, {"", ""}, {".", "."},
  };
  for (const auto& [service, account] : hostile) {
    // Each item holds its own service text, so each read must return that many bytes, e.g. 0 for
    // the empty service.
    ASSERT_TRUE(kc.write(service, account, bytes_of(service))) << service;
    EXPECT_EQ(kc.read(service, account).value().size(), service.size());
  }
  // Nothing may appear beside keys in the temporary directory, so no name escaped it.
  EXPECT_EQ(entries(tmp.path()), (std::set<std::string>{"keys"}));
  for (const auto& name : entries(dir)) {
    // Every file name may use only hex digits, underscore, dot and the letters of "item";
    // find_first_not_of treats the string as a set of characters.
    EXPECT_EQ(name.find_first_not_of("0123456789abcdef_.item"), std::string::npos) << name;
    EXPECT_TRUE(fs::is_regular_file(dir / name));
  }
  // Eight distinct pairs must give eight files, so no two of them share a name.
  EXPECT_EQ(entries(dir).size(), std::size(hostile));
}

TEST_F(FileKeychainTest, ServiceAndAccountBoundariesDoNotCollide) {
  // Plain concatenation would map both pairs to "abc"; separate reads prove the boundary is kept.
  ASSERT_TRUE(kc.write("ab", "c", bytes_of("1")));
  ASSERT_TRUE(kc.write("a", "bc", bytes_of("2")));
  EXPECT_EQ(kc.read("ab", "c").value(), std::vector<std::uint8_t>{'1'});
  EXPECT_EQ(kc.read("a", "bc").value(), std::vector<std::uint8_t>{'2'});
}

TEST_F(FileKeychainTest, RefusesWhatItCannotHoldOrTrust) {
  auto too_long = kc.write(std::string(150, 's'), "vesk", bytes_of("x"));
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error().status, status::param);

  // An item file replaced by a symbolic link is not followed.
  ASSERT_TRUE(kc.write("linked", "vesk", bytes_of("x")));
  // The item file is swapped for a link to a file outside the store, and reading must fail with
  // status::io instead of returning the linked contents.
  auto item = dir / FileKeychain::item_file_name("linked", "vesk");
  std::ofstream(tmp.path() / "elsewhere") << "secret elsewhere";
  fs::remove(item);
  fs::create_symlink(tmp.path() / "elsewhere", item);
  auto r = kc.read("linked", "vesk");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().status, status::io);

  // An oversized item is refused rather than read into memory.
  auto big = dir / FileKeychain::item_file_name("big", "vesk");
  // The file is created empty and extended to one byte over kMaxItemBytes, so the size limit alone
  // must reject it as io.
  std::ofstream(big).close();
  fs::resize_file(big, FileKeychain::kMaxItemBytes + 1);
  EXPECT_EQ(kc.read("big", "vesk").error().status, status::io);
}

TEST_F(FileKeychainTest, WriteThatCannotCreateTheDirectoryFailsWithTheSystemText) {
  std::ofstream(tmp.path() / "plain-file") << "x";
  // A regular file sits where a parent directory should be, so creating the store fails with
  // ENOTDIR, and its system text must reach the message. io is not an asleep status.
  FileKeychain blocked(tmp.path() / "plain-file" / "keys");
  auto w = blocked.write("a", "b", bytes_of("x"));
  ASSERT_FALSE(w);
  EXPECT_EQ(w.error().status, status::io);
  EXPECT_NE(w.error().message.find("Not a directory"), std::string::npos) << w.error().message;
  EXPECT_FALSE(is_asleep(w.error().status));
}

}  // namespace
