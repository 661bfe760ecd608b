// Locating the data directory: current name first, earlier name while only it exists, nothing
// created, and HOME unset as an I/O error.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "vesk_store/data_dir.h"

namespace {

namespace fs = std::filesystem;

class DataDir : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* h = std::getenv("HOME")) saved_home_ = h;
    std::string pattern = (fs::temp_directory_path() / "vesk-data-dir-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    home = pattern;
    ::setenv("HOME", home.c_str(), 1);
  }
  void TearDown() override {
    if (saved_home_)
      ::setenv("HOME", saved_home_->c_str(), 1);
    else
      ::unsetenv("HOME");
    fs::remove_all(home);
  }

  fs::path support() const { return home / "Library" / "Application Support"; }

  fs::path home;

 private:
  std::optional<std::string> saved_home_;
};

TEST_F(DataDir, NeitherExistsGivesTheCurrentNameAndCreatesNothing) {
  auto dir = vesk_store::app_data_dir();
  ASSERT_TRUE(dir) << dir.error().message();
  EXPECT_EQ(*dir, support() / "vesk");
  EXPECT_TRUE(fs::is_empty(home));
}

TEST_F(DataDir, PrefersTheCurrentNameAndFallsBackToTheEarlierOne) {
  fs::create_directories(support() / "qiv");
  EXPECT_EQ(vesk_store::app_data_dir().value(), support() / "qiv");

  fs::create_directories(support() / "vesk");
  EXPECT_EQ(vesk_store::app_data_dir().value(), support() / "vesk");
}

TEST_F(DataDir, FollowsSymbolicLinks) {
  fs::create_directories(support() / "qiv");
  // A dangling link is no data directory: the earlier one is used.
  fs::create_directory_symlink(home / "missing", support() / "vesk");
  EXPECT_EQ(vesk_store::app_data_dir().value(), support() / "qiv");

  fs::create_directories(home / "missing");
  EXPECT_EQ(vesk_store::app_data_dir().value(), support() / "vesk");
}

TEST_F(DataDir, HomeUnsetOrEmptyIsAnIoError) {
  // An empty HOME would make every path relative to wherever a program started.
  for (const char* home : {static_cast<const char*>(nullptr), ""}) {
    if (home == nullptr) ::unsetenv("HOME");
    else ::setenv("HOME", home, 1);
    auto dir = vesk_store::app_data_dir();
    ASSERT_FALSE(dir);
    ASSERT_TRUE(dir.error().is<vesk_store::error::Io>());
    EXPECT_EQ(dir.error().get<vesk_store::error::Io>().source.kind, std::errc::no_such_file_or_directory);
    EXPECT_EQ(dir.error().message(), "io: HOME is not set");
  }
}

}  // namespace
