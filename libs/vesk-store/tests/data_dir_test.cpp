// Locating the data directory: current name first, earlier name while only it exists, nothing
// created, and HOME unset as an I/O error.

#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "vesk_store/data_dir.h"
#include "vesk_testing/scoped_env.h"
#include "vesk_testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class DataDir : public ::testing::Test {
 protected:
  fs::path support() const { return home / "Library" / "Application Support"; }

  vesk_testing::TempDir tmp{"vesk-data-dir"};
  const fs::path home = tmp.path();
  vesk_testing::ScopedEnv home_variable{"HOME", home.string()};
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
  for (std::optional<std::string_view> value :
       {std::optional<std::string_view>(), std::optional<std::string_view>("")}) {
    vesk_testing::ScopedEnv home_variable("HOME", value);
    auto dir = vesk_store::app_data_dir();
    ASSERT_FALSE(dir);
    ASSERT_TRUE(dir.error().is<vesk_store::error::Io>());
    EXPECT_EQ(dir.error().get<vesk_store::error::Io>().source.kind, std::errc::no_such_file_or_directory);
    EXPECT_EQ(dir.error().message(), "io: HOME is not set");
  }
}

}  // namespace
