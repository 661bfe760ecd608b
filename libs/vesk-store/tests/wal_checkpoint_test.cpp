// The writer's checkpoint: I/O errors on the database file are returned and logged, not lost,
// and a WAL past the journal size limit is truncated.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "fault_vfs.h"
#include "store_file.h"
#include "vesk_base/log.h"
#include "vesk_store/testing.h"

namespace vesk_store::testing {
namespace {

class WalCheckpoint : public ::testing::Test {
 protected:
  std::uintmax_t wal_bytes() const {
    return std::filesystem::file_size(std::filesystem::path(file_.path().string() + "-wal"));
  }
  // A small limit stands in for the real 64 MiB one.
  static constexpr std::uintmax_t kLimit = 262144;
  void lower_limit() { ASSERT_TRUE(vesk_store::testing::connection_of(store_).exec("PRAGMA journal_size_limit = " + std::to_string(kLimit))); }

  // The one record logged, which must have this level and message.
  static std::optional<vesk_base::log::Capture::Record> only_record(const vesk_base::log::Capture& logs,
                                                                   vesk_base::log::Level level,
                                                                   std::string_view message) {
    auto records = logs.records();
    EXPECT_EQ(records.size(), 1u);
    if (records.size() != 1) return std::nullopt;
    EXPECT_EQ(records[0].level, level);
    EXPECT_EQ(records[0].message, message);
    return std::move(records[0]);
  }

  // Commits that reach only the WAL.
  void write_rows(int count, std::size_t value_bytes) {
    for (int i = 0; i < count; ++i) {
      ASSERT_TRUE(store_.config_set("test.row." + std::to_string(i), std::string(value_bytes, 'x'), i));
    }
  }

  FaultVfs vfs_;  // first: the store goes through it and closes before it goes
  StoreFile file_;
  Store store_ = file_.open();
};

TEST_F(WalCheckpoint, AnIoErrorOnTheDatabaseFileIsReturnedAndLogged) {
  ASSERT_TRUE(store_.checkpoint());
  write_rows(3, 100);

  vfs_.fail_database_writes(true);
  vesk_base::log::Capture logs;
  auto failed = store_.checkpoint();
  ASSERT_FALSE(failed) << "the checkpoint did not notice the failed writes";
  ASSERT_TRUE(failed.error().is<error::Sqlite>()) << failed.error().message();
  EXPECT_EQ(failed.error().get<error::Sqlite>().source.code, SQLITE_IOERR);
  EXPECT_GT(vfs_.failed_writes(), 0);
  const auto logged = only_record(logs, vesk_base::log::Level::error, "wal checkpoint failed");
  ASSERT_TRUE(logged && logged->field("error"));
  EXPECT_EQ(*logged->field("error"), failed.error().message());

  // Once the disk answers again nothing was lost and the next run succeeds.
  vfs_.fail_database_writes(false);
  ASSERT_TRUE(store_.checkpoint());
  EXPECT_EQ(store_.config_get("test.row.2").value(), std::string(100, 'x'));
}

TEST_F(WalCheckpoint, OnlyAWalPastTheJournalSizeLimitIsTruncated) {
  lower_limit();
  ASSERT_TRUE(store_.checkpoint());
  write_rows(2, 100);
  const auto small = wal_bytes();
  ASSERT_GT(small, 0u);
  ASSERT_TRUE(store_.checkpoint());
  EXPECT_EQ(wal_bytes(), small) << "a WAL within the limit is kept for reuse";

  write_rows(60, 8000);
  ASSERT_GT(wal_bytes(), kLimit);
  vesk_base::log::Capture logs;
  ASSERT_TRUE(store_.checkpoint());
  EXPECT_EQ(wal_bytes(), 0u);
  only_record(logs, vesk_base::log::Level::info, "wal truncated");
  EXPECT_EQ(store_.config_get("test.row.59").value(), std::string(8000, 'x'));
}

TEST_F(WalCheckpoint, AReaderHoldingTheWalIsLoggedAndIsNoFailure) {
  lower_limit();
  ASSERT_TRUE(vesk_store::testing::connection_of(store_).exec("PRAGMA busy_timeout = 0"));  // no wait for the reader
  ASSERT_TRUE(store_.checkpoint());
  write_rows(1, 100);
  // A reader keeps its snapshot while the WAL grows past the limit.
  vesk_sqlite::Connection reader = file_.connection();
  auto snapshot = reader.transaction(vesk_sqlite::Begin::deferred);
  ASSERT_TRUE(snapshot);
  ASSERT_TRUE(reader.one<std::int64_t>("SELECT count(*) FROM config"));
  write_rows(60, 8000);

  vesk_base::log::Capture logs;
  ASSERT_TRUE(store_.checkpoint());
  EXPECT_GT(wal_bytes(), kLimit);
  only_record(logs, vesk_base::log::Level::warn, "wal checkpoint incomplete: readers hold part of the wal");

  // Once the reader lets go, the next run truncates.
  ASSERT_TRUE(snapshot->commit());
  ASSERT_TRUE(store_.checkpoint());
  EXPECT_EQ(wal_bytes(), 0u);
}

}  // namespace
}  // namespace vesk_store::testing
