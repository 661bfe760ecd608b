// The writer's checkpoint: I/O errors on the database file are returned and logged, not lost,
// and a WAL past the journal size limit is truncated.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fault_vfs.h"
#include "store_file.h"
#include "vesk_base/log.h"

namespace vesk_store::testing {
namespace {

class WalCheckpoint : public ::testing::Test {
 protected:
  std::uintmax_t wal_bytes() const {
    return std::filesystem::file_size(std::filesystem::path(file_.path().string() + "-wal"));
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
  const auto records = logs.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, vesk_base::log::Level::error);
  EXPECT_EQ(records[0].message, "wal checkpoint failed");
  ASSERT_NE(records[0].field("error"), nullptr);
  EXPECT_EQ(*records[0].field("error"), failed.error().message());

  // Once the disk answers again nothing was lost and the next run succeeds.
  vfs_.fail_database_writes(false);
  ASSERT_TRUE(store_.checkpoint());
  EXPECT_EQ(store_.config_get("test.row.2").value(), std::string(100, 'x'));
}

TEST_F(WalCheckpoint, OnlyAWalPastTheJournalSizeLimitIsTruncated) {
  // A small limit stands in for the real 64 MiB one.
  ASSERT_TRUE(store_.conn().exec("PRAGMA journal_size_limit = 262144"));
  ASSERT_TRUE(store_.checkpoint());
  write_rows(2, 100);
  const auto small = wal_bytes();
  ASSERT_GT(small, 0u);
  ASSERT_TRUE(store_.checkpoint());
  EXPECT_EQ(wal_bytes(), small) << "a WAL within the limit is kept for reuse";

  write_rows(60, 8000);
  ASSERT_GT(wal_bytes(), 262144u);
  vesk_base::log::Capture logs;
  ASSERT_TRUE(store_.checkpoint());
  EXPECT_EQ(wal_bytes(), 0u);
  const auto records = logs.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, vesk_base::log::Level::info);
  EXPECT_EQ(records[0].message, "wal truncated");
  EXPECT_EQ(store_.config_get("test.row.59").value(), std::string(8000, 'x'));
}

}  // namespace
}  // namespace vesk_store::testing
