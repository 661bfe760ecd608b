// A process killed at a commit of the ladder leaves a store that the next open brings fully up to
// the supported version, seed and digest included.
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>

#include "schema_fixture.h"
#include "store_file.h"
#include "vesk_store/migrate.h"

namespace vesk_store::testing {
namespace {

constexpr int kKilled = 255;
constexpr int kFailed = 254;

// In a child: opens the file and climbs the ladder, dying at its `kill_at`-th commit before that
// commit is written. Gives kKilled, kFailed, or the number of commits of a climb that finished.
int climb_in_child(const StoreFile& file, int kill_at) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    auto conn = conn::open_writer(file.path(), file.key());
    if (!conn) ::_exit(kFailed);
    static int commits = 0;
    static int kill_at_commit = 0;
    kill_at_commit = kill_at;
    sqlite3_commit_hook(
        conn->handle(),
        [](void*) {
          if (++commits == kill_at_commit) ::_exit(kKilled);
          return 0;
        },
        nullptr);
    const bool climbed = migrate::migrate(*conn, StoreFile::kCreatedAt).has_value();
    ::_exit(climbed && commits < kFailed ? commits : kFailed);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The store opens, and holds exactly what a store that never stopped holds.
void expect_complete(const StoreFile& file) {
  (void)file.open();
  Connection conn = file.connection();
  EXPECT_EQ(migrate::user_version(conn).value(), migrate::SUPPORTED_VERSION);
  EXPECT_EQ(text(conn, "SELECT group_concat(key, ',') FROM (SELECT key FROM schema_meta ORDER BY key)"),
            "created_at_ms,created_by_version,ladder_digest,store_format_version");
  EXPECT_EQ(text(conn, "SELECT value FROM schema_meta WHERE key = 'ladder_digest'"), migrate::ladder_digest());
  EXPECT_EQ(scalar(conn, "SELECT count(*) FROM store_counters WHERE key = 'pixel_bytes_on_disk'"), 1);
  EXPECT_EQ(scalar(conn, "SELECT count(*) FROM decay_policy"), 11);
}

struct Start {
  const char* what;
  std::uint32_t version;  // 0: a new file
};

// A store as the start describes it; an older one was seeded by its release and records the
// digest of the ladder that release had.
void prepare(const StoreFile& file, const Start& start) {
  if (start.version == 0) return;
  Connection conn = file.connection();
  build_to(conn, start.version);
  ASSERT_TRUE(migrate::seed(conn, StoreFile::kCreatedAt));
  const std::string older = migrate::detail::ladder_digest_of(std::span(migrate::LADDER).first(start.version));
  ASSERT_TRUE(conn.execute("UPDATE schema_meta SET value = ?1 WHERE key = 'ladder_digest'", older));
}

TEST(MigrateInterrupted, AKillAtTheLastCommitsLeavesAStoreTheNextOpenCompletes) {
  const Start starts[] = {{"a new store", 0}, {"an older store", migrate::SUPPORTED_VERSION - 2}};
  for (const Start& start : starts) {
    int commits = 0;
    {
      StoreFile file;
      ASSERT_NO_FATAL_FAILURE(prepare(file, start));
      commits = climb_in_child(file, 0);
      ASSERT_GT(commits, 0) << start.what << ": the climb did not finish (" << commits << ")";
    }
    // The first commit, and each of the last three: the seed and the digest come last.
    for (int kill_at : {1, commits - 2, commits - 1, commits}) {
      if (kill_at < 1) continue;
      SCOPED_TRACE(std::string(start.what) + ", killed at commit " + std::to_string(kill_at) + " of " +
                   std::to_string(commits));
      StoreFile file;
      ASSERT_NO_FATAL_FAILURE(prepare(file, start));
      ASSERT_EQ(climb_in_child(file, kill_at), kKilled);
      ASSERT_NO_THROW(expect_complete(file));
    }
  }
}

}  // namespace
}  // namespace vesk_store::testing
