// Waiting for a database key while the keychain cannot be asked, and never making a key for a
// database that already exists.
#include <fstream>

#include <gtest/gtest.h>

#include "keychain_fixture.h"
#include "vesk_daemon/keychain_wait.h"
#include "vesk_testing/temp_dir.h"

namespace vesk_daemon {
namespace {

using vesk_daemon_test::KeychainWorld;
namespace status = vesk_platform::keychain::status;

constexpr std::string_view kService = "vesk.store.user";

std::vector<std::uint8_t> key_bytes(std::uint8_t fill) { return std::vector<std::uint8_t>(32, fill); }

class KeyWait : public ::testing::Test {
 protected:
  vesk_testing::TempDir dir;
  std::filesystem::path db = dir / "user.db";
  KeychainWorld world;

  void make_database() { std::ofstream(db) << "x"; }
};

TEST_F(KeyWait, ALockedKeychainPrintsOneWaitingLineThenGoesOnOnceUnlocked) {
  world.keychain->put(kService, "vesk", key_bytes(7));
  world.keychain->fail_all_reads(status::interaction_not_allowed, "User interaction is not allowed.");
  world.after_sleep = [&](std::size_t n) {
    if (n == 30) world.keychain->clear_failures();
  };
  make_database();

  auto key = fetch_named_key_waiting_for_wake(kService, db, world.access());
  ASSERT_TRUE(key) << key.error().text();
  EXPECT_EQ(key->bytes()[0], 7);
  EXPECT_EQ(world.sleeps, std::vector<std::chrono::steady_clock::duration>(30, std::chrono::seconds(20)));
  EXPECT_EQ(world.lines, std::vector<std::string>{
                             "waiting for a UI session (User interaction is not allowed., code -25308) \u2014 the "
                             "screen is locked or the display is off, so there is nothing to capture and nothing to "
                             "prompt in"});
}

TEST_F(KeyWait, GivesUpAfterFifteenMinutesWithTheLastAttemptsStatus) {
  world.keychain->fail_all_reads(status::in_dark_wake, "In dark wake.");
  world.after_sleep = [&](std::size_t n) {
    if (n == 40) world.keychain->fail_all_reads(status::interaction_not_allowed, "Locked.");
  };

  auto key = fetch_named_key_waiting_for_wake(kService, db, world.access());
  ASSERT_FALSE(key);
  EXPECT_EQ(key.error().text(),
            "the Keychain stayed unavailable for 15 minutes (Locked., code -25308). The machine never left dark "
            "wake, or the key needs a prompt nobody answered. Your database and its key are untouched.");
  // Attempts at 0 s, 20 s, ... 900 s: the one at the deadline is the last.
  EXPECT_EQ(world.sleeps.size(), 45u);
  EXPECT_EQ(world.lines.size(), 1u);
  EXPECT_EQ(world.keychain->writes(), 0);
  EXPECT_FALSE(std::filesystem::exists(db));
}

TEST_F(KeyWait, AnyOtherKeychainFailureStopsAtOnce) {
  world.keychain->fail_all_reads(status::auth_failed, "Access denied.");
  auto key = fetch_named_key_waiting_for_wake(kService, db, world.access());
  ASSERT_FALSE(key);
  EXPECT_NE(key.error().text().find("Access denied."), std::string::npos) << key.error().text();
  EXPECT_TRUE(world.sleeps.empty());
  EXPECT_TRUE(world.lines.empty());
}

TEST_F(KeyWait, AKeyIsMadeOnlyWhileItsDatabaseDoesNotExist) {
  // No database yet: a new key is made and kept.
  auto made = fetch_named_key_waiting_for_wake(kService, db, world.access());
  ASSERT_TRUE(made) << made.error().text();
  EXPECT_EQ(world.keychain->writes(), 1);
  ASSERT_TRUE(world.keychain->item(kService, "vesk"));
  EXPECT_TRUE(std::ranges::equal(*world.keychain->item(kService, "vesk"), made->bytes()));

  // The database exists and its key is there: that key, nothing written.
  make_database();
  auto again = fetch_named_key_waiting_for_wake(kService, db, world.access());
  ASSERT_TRUE(again);
  EXPECT_TRUE(std::ranges::equal(again->bytes(), made->bytes()));
  EXPECT_EQ(world.keychain->writes(), 1);
}

TEST_F(KeyWait, AnExistingDatabaseWhoseKeyIsMissingStopsNamingBoth) {
  make_database();
  auto key = fetch_named_key_waiting_for_wake(kService, db, world.access());
  ASSERT_FALSE(key);
  EXPECT_EQ(key.error().text(),
            db.string() +
                " exists but its key \"vesk.store.user\" is missing from the keychain.\n"
                "A new key would make everything in it unreadable, so nothing was changed.\n"
                "Restore the key (or point VESK_KEYCHAIN_DIR at the folder that holds it) and start again.");
  EXPECT_EQ(world.keychain->writes(), 0);
  EXPECT_EQ(world.keychain->size(), 0u);
}

TEST_F(KeyWait, AnExistingDatabaseTakesItsKeyFromTheEarlierName) {
  world.keychain->put("qiv.store.user", "qiv", key_bytes(9));
  make_database();
  auto key = fetch_named_key_waiting_for_wake(kService, db, world.access());
  ASSERT_TRUE(key) << key.error().text();
  EXPECT_EQ(key->bytes()[31], 9);
}

TEST_F(KeyWait, AMalformedKeyIsRefusedAndLeftAloneWhetherOrNotItsDatabaseExists) {
  const std::vector<std::uint8_t> short_key(31, 1);
  world.keychain->put(kService, "vesk", short_key);
  for (bool exists : {false, true}) {
    if (exists) make_database();
    auto key = fetch_named_key_waiting_for_wake(kService, db, world.access());
    ASSERT_FALSE(key);
    EXPECT_EQ(key.error().text(), "stored key is malformed: expected 32 bytes, found 31");
    EXPECT_EQ(world.keychain->item(kService, "vesk"), short_key);
  }
  EXPECT_EQ(world.keychain->writes(), 0);
}

}  // namespace
}  // namespace vesk_daemon
