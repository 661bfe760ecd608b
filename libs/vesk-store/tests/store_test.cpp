// The store handle: where it lives, its three ways of opening, and the ladder run by the writer.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <sqlite3.h>
#include <sys/stat.h>

#include "vesk_platform/keychain_fake.h"
#include "vesk_store/conn.h"
#include "vesk_store/key.h"
#include "vesk_store/migrate.h"
#include "vesk_store/store.h"
#include "vesk_store/testing.h"
#include "vesk_testing/scoped_env.h"
#include "vesk_testing/temp_home.h"

namespace {

namespace fs = std::filesystem;
using vesk_store::Store;
using vesk_store::StoreReader;
using vesk_store::key::SqlKey;
using vesk_store::testing::connection_of;

// A fixed creation time in milliseconds. The reopen below passes kNow + 1000, and the store still
// makes no write, so a later time alone does not trigger one.
constexpr std::int64_t kNow = 1'700'000'000'000;

// Each test gets its own temporary HOME and a key from a fake keychain. The key is held in an
// optional because it can only be set once SetUp has checked the fetch.
class StoreHandle : public ::testing::Test {
 protected:
  void SetUp() override {
    // If the fetch fails, the assertion stops SetUp and the test body is skipped, so the tests
    // only ever read *key when it holds a value.
    auto k = SqlKey::fetch_or_create("vesk.store.user", keychain);
    ASSERT_TRUE(k);
    key.emplace(std::move(*k));
  }

  vesk_testing::TempHome home;
  // HOME, which also holds the stores opened at an explicit path.
  const fs::path dir = home.path();
  vesk_platform::keychain::FakeKeychain keychain;
  std::optional<SqlKey> key;
};

// Keeps the permission bits, including setuid, setgid and sticky, and drops the file-type bits. A
// failed stat is reported, and the zero-initialised struct then gives 0.
unsigned mode_of(const fs::path& path) {
  struct stat st{};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST_F(StoreHandle, DefaultLocationIsTheDataDirectory) {
  auto data = home.data_dir();
  EXPECT_EQ(Store::default_path().value(), data / "user.db");

  // Readers find nothing and create nothing.
  auto serving = Store::open_serving_default(*key);
  ASSERT_FALSE(serving);
  EXPECT_TRUE(serving.error().is<vesk_store::error::Sqlite>());
  EXPECT_FALSE(Store::open_readonly_default(*key));
  // The failed reader opens must not have created any part of the data directory's chain under
  // HOME.
  EXPECT_FALSE(fs::exists(dir / "Library"));

  // A 022 umask would leave new directories group- and world-readable. The 0700 checks below show
  // the store sets the mode itself.
  mode_t old = ::umask(022);
  auto store = Store::open_default(*key, kNow);
  ::umask(old);
  ASSERT_TRUE(store) << store.error().message();
  EXPECT_EQ(store->path(), data / "user.db");
  EXPECT_EQ(store->frames_dir(), data / "frames.noindex");
  EXPECT_FALSE(fs::exists(store->frames_dir()));  // recorded, not created
  for (auto p : {dir / "Library", dir / "Library" / "Application Support", data}) {
    EXPECT_EQ(mode_of(p), 0700u) << p;
  }

  ASSERT_TRUE(Store::open_serving_default(*key));
  ASSERT_TRUE(Store::open_readonly_default(*key));
}

TEST_F(StoreHandle, WriterRunsTheLadderAndReadersDoNot) {
  auto path = dir / "user.db";
  {
    auto store = Store::open(path, *key, kNow);
    ASSERT_TRUE(store) << store.error().message();
    // The ladder takes a fresh file to user_version 27.
    EXPECT_EQ(vesk_store::migrate::user_version(connection_of(*store)).value(), 27u);
  }
  auto again = Store::open(path, *key, kNow + 1000);
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_EQ(connection_of(*again).total_changes(), 0);  // an up-to-date store is opened without a write

  // A reader on a bare encrypted file sees it as it is: no ladder runs.
  auto bare = dir / "bare.db";
  // open_writer creates an encrypted file without running the ladder, so its user_version stays 0.
  ASSERT_TRUE(vesk_store::conn::open_writer(bare, *key));
  auto reader = Store::open_readonly(bare, *key);
  ASSERT_TRUE(reader);
  EXPECT_EQ(vesk_store::migrate::user_version(connection_of(*reader)).value(), 0u);
}

TEST_F(StoreHandle, AFailedLadderLeavesNoStoreAndTheFileUnchanged) {
  // A user_version of 99 is above anything the ladder knows, so the writer must refuse the file.
  auto path = dir / "future.db";
  {
    auto conn = vesk_store::conn::open_writer(path, *key);
    ASSERT_TRUE(conn);
    ASSERT_TRUE(conn->exec("PRAGMA user_version = 99"));
  }
  auto store = Store::open(path, *key, kNow);
  ASSERT_FALSE(store);
  EXPECT_TRUE(store.error().is<vesk_store::error::FormatFromTheFuture>()) << store.error().debug();
  auto reader = Store::open_readonly(path, *key);
  ASSERT_TRUE(reader);
  // The reader still sees version 99 and an empty schema: the failed ladder wrote nothing.
  EXPECT_EQ(vesk_store::migrate::user_version(connection_of(*reader)).value(), 99u);
  EXPECT_EQ(connection_of(*reader).one<std::int64_t>("SELECT count(*) FROM sqlite_master").value(), 0);
}

TEST_F(StoreHandle, FramesDirectorySitsBesideTheFile) {
  auto nested = dir / "a" / "b" / "user.db";
  auto store = Store::open(nested, *key, kNow);
  ASSERT_TRUE(store) << store.error().message();
  EXPECT_EQ(store->frames_dir(), dir / "a" / "b" / "frames.noindex");

  // A bare file name has no parent: the current directory.
  auto cwd = fs::current_path();
  // The working directory is process-wide. It is restored before any assertion, so a failing check
  // returns with it already put back.
  fs::current_path(dir);
  auto here = Store::open("here.db", *key, kNow);
  fs::current_path(cwd);
  ASSERT_TRUE(here) << here.error().message();
  EXPECT_EQ(here->path(), fs::path("here.db"));
  EXPECT_EQ(here->frames_dir(), fs::path(".") / "frames.noindex");
  EXPECT_TRUE(fs::exists(dir / "here.db"));
}

// Below the compiler's refusal (handles_test.cpp), the readers' connections refuse writes too.
TEST_F(StoreHandle, ReadOnlyStoresRefuseWrites) {
  auto path = dir / "user.db";
  ASSERT_TRUE(Store::open(path, *key, kNow));
  // Both reader kinds are tried. The insert must fail with SQLITE_READONLY, and config_get then
  // confirms that no row landed.
  for (bool serving : {false, true}) {
    auto store = serving ? StoreReader::open_serving(path, *key) : StoreReader::open_readonly(path, *key);
    ASSERT_TRUE(store);
    auto r = connection_of(*store).execute(
        "INSERT INTO config(key, value, updated_at_ms) VALUES ('injection.enabled', 'false', ?1)", kNow);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, SQLITE_READONLY) << r.error().message;
    EXPECT_EQ(store->config_get("injection.enabled").value(), std::nullopt);
  }
}

TEST_F(StoreHandle, HomeUnsetIsAnIoError) {
  // Unsets HOME for this test only; the previous value comes back when no_home goes out of scope.
  vesk_testing::ScopedEnv no_home("HOME", std::nullopt);
  auto store = Store::open_default(*key, kNow);
  ASSERT_FALSE(store);
  EXPECT_EQ(store.error().message(), "io: HOME is not set");
}

}  // namespace
