// The history import of `install --apply`: it writes only while no daemon holds the database.
#include <fcntl.h>
#include <sys/file.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "vesk_base/unique_fd.h"
#include "vesk_daemon/cli/install.h"
#include "vesk_testing/temp_home.h"
#include "vesk_types/data_dir.h"

namespace vesk_daemon::cli::install {
namespace {

TEST(InstallBackfill, WritesItselfOnlyWhenNoDaemonHoldsTheLock) {
  vesk_testing::TempHome home;
  const auto data = vesk_types::app_data_dir().value();
  std::filesystem::create_directories(data / "state");
  {
    // A running daemon: its lock on veskd.lock.
    vesk_base::UniqueFd daemon(::open((data / "state" / "veskd.lock").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_TRUE(daemon);
    ASSERT_EQ(::flock(daemon.get(), LOCK_EX | LOCK_NB), 0);

    std::ostringstream out;
    const auto refused = backfill_for_install(out);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(),
              "a running daemon holds the main database and imports the agent history itself within the hour");
    EXPECT_FALSE(std::filesystem::exists(data / "user.db"));
    EXPECT_TRUE(out.str().empty());
  }

  std::ostringstream out;
  const auto imported = backfill_for_install(out);
  ASSERT_TRUE(imported) << imported.error().text();
  EXPECT_EQ(imported->sessions, 0u);
  EXPECT_TRUE(std::filesystem::exists(data / "user.db"));
  EXPECT_NE(out.str().find("nodes touched 0  sightings written 0\n"), std::string::npos) << out.str();
}

}  // namespace
}  // namespace vesk_daemon::cli::install
