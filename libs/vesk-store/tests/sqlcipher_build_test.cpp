// The compiled SQLCipher amalgamation: version, encryption on disk, FTS5 with trigrams, nothing
// written to standard error, and freed memory wiped without locking each allocation.

#include <sqlite3.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

#include "vesk_testing/temp_dir.h"

namespace {

struct Db {
  sqlite3* db = nullptr;
  explicit Db(const std::string& path) {
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
  }
  ~Db() { sqlite3_close(db); }
  void exec(const std::string& sql) {
    char* err = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
    EXPECT_EQ(rc, SQLITE_OK) << sql << ": " << (err ? err : "");
    sqlite3_free(err);
  }
  std::string text(const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    std::string out;
    if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
      out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    return out;
  }
};

class SqlcipherBuild : public ::testing::Test {
 protected:
  vesk_testing::TempDir tmp{"vesk-sqlcipher"};
  const std::filesystem::path dir = tmp.path();
};

constexpr const char* kRawKey = "PRAGMA key = \"x'000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f'\"";

TEST_F(SqlcipherBuild, ReportsPinnedVersions) {
  Db db((dir / "v.db").string());
  EXPECT_EQ(db.text("PRAGMA cipher_version"), "4.14.0 community");
  EXPECT_EQ(db.text("SELECT sqlite_version()"), "3.51.3");
}

TEST_F(SqlcipherBuild, KeyedFileIsNotPlainSqlite) {
  auto path = dir / "keyed.db";
  {
    Db db(path.string());
    db.exec(kRawKey);
    db.exec("CREATE TABLE t(x TEXT); INSERT INTO t VALUES ('secret words');");
  }
  std::ifstream in(path, std::ios::binary);
  std::string head(16, '\0');
  in.read(head.data(), 16);
  EXPECT_NE(head.substr(0, 15), "SQLite format 3");
  {
    Db db(path.string());
    db.exec(kRawKey);
    EXPECT_EQ(db.text("SELECT x FROM t"), "secret words");
  }
  {
    Db db(path.string());  // no key: the file must not read
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db.db, "SELECT count(*) FROM sqlite_master", -1, &st, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(st);
    sqlite3_finalize(st);
    EXPECT_EQ(rc, SQLITE_NOTADB);
  }
}

TEST_F(SqlcipherBuild, Fts5TrigramAndJsonWork) {
  Db db((dir / "fts.db").string());
  db.exec(kRawKey);
  db.exec("CREATE VIRTUAL TABLE f USING fts5(body, tokenize='trigram');"
          "INSERT INTO f VALUES ('open the quarterly report'), ('nothing here');");
  EXPECT_EQ(db.text("SELECT body FROM f WHERE f MATCH 'arterl'"), "open the quarterly report");
  EXPECT_EQ(db.text("SELECT json_extract('{\"a\":[1,2]}', '$.a[1]')"), "2");
  EXPECT_EQ(db.text("SELECT count(*) FROM pragma_compile_options WHERE compile_options = 'ENABLE_RTREE'"), "1");
}

// Points standard error at a file for its lifetime and gives what was written there.
class CapturedStderr {
 public:
  explicit CapturedStderr(const std::filesystem::path& file) : file_(file) {
    fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    EXPECT_GE(fd, 0);
    dup2(fd, STDERR_FILENO);
    close(fd);
  }
  ~CapturedStderr() { restore(); }
  CapturedStderr(const CapturedStderr&) = delete;
  CapturedStderr& operator=(const CapturedStderr&) = delete;

  std::string text() {
    restore();
    std::ifstream in(file_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
  }
  std::filesystem::path file_;
  int saved_ = -1;
};

TEST_F(SqlcipherBuild, SaysNothingOnStandardError) {
  auto path = dir / "quiet.db";
  {
    Db db(path.string());
    db.exec(kRawKey);
    db.exec("PRAGMA cipher_memory_security = ON");
    db.exec("CREATE TABLE t(x TEXT); INSERT INTO t VALUES ('x');");
    EXPECT_EQ(db.text("PRAGMA cipher_log_level"), "NONE");
  }
  CapturedStderr captured(dir / "stderr.txt");
  {
    // A wrong key fails the page check of page 1, which SQLCipher reports as an error.
    Db db(path.string());
    db.exec("PRAGMA key = \"x'ff0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f'\"");
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db.db, "SELECT count(*) FROM sqlite_master", -1, &st, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(st);
    sqlite3_finalize(st);
    EXPECT_EQ(rc, SQLITE_NOTADB);
  }
  EXPECT_EQ(captured.text(), "");
}

// SQLite's allocator below SQLCipher's: every block SQLite frees passes here after SQLCipher's own
// free has had its turn, and is searched for the marker text.
constexpr std::string_view kMarker = "a line that must not outlive its allocation";
sqlite3_mem_methods system_methods;
bool marker_seen_in_freed_block = false;

void recording_free(void* p) {
  if (p != nullptr) {
    const int size = system_methods.xSize(p);
    if (memmem(p, static_cast<std::size_t>(size), kMarker.data(), kMarker.size()) != nullptr) {
      marker_seen_in_freed_block = true;
    }
  }
  system_methods.xFree(p);
}

// Stores and reads the marker in a fresh database at `path`, keyed when `key` is set, and closes it.
void handle_marker(const std::string& path, const char* key) {
  Db db(path);
  if (key != nullptr) db.exec(key);
  db.exec("CREATE TABLE t(x TEXT)");
  db.exec("INSERT INTO t VALUES ('" + std::string(kMarker) + "')");
  EXPECT_EQ(db.text("SELECT x FROM t"), kMarker);
}

// Exits 0 when freed memory held the marker before memory security was on and never after.
[[noreturn]] void check_freed_memory_is_wiped(const std::filesystem::path& dir) {
  sqlite3_shutdown();
  sqlite3_config(SQLITE_CONFIG_GETMALLOC, &system_methods);
  sqlite3_mem_methods recording = system_methods;
  recording.xFree = recording_free;
  if (sqlite3_config(SQLITE_CONFIG_MALLOC, &recording) != SQLITE_OK || sqlite3_initialize() != SQLITE_OK) {
    std::_Exit(2);
  }
  // Without memory security the marker is left in freed blocks: the search can see it.
  handle_marker((dir / "plain.db").string(), nullptr);
  if (!marker_seen_in_freed_block) std::_Exit(3);
  marker_seen_in_freed_block = false;

  {
    Db db((dir / "switch.db").string());
    db.exec(kRawKey);
    db.exec("PRAGMA cipher_memory_security = ON");
  }
  handle_marker((dir / "keyed.db").string(), kRawKey);
  std::_Exit(marker_seen_in_freed_block ? 4 : 0);
}

TEST_F(SqlcipherBuild, FreedMemoryIsWipedOnceMemorySecurityIsOn) {
  // SQLite's allocator can only be replaced before it starts: the check runs in a fresh process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(check_freed_memory_is_wiped(dir), ::testing::ExitedWithCode(0), "");
}

}  // namespace
