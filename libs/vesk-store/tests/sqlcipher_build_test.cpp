// The compiled SQLCipher amalgamation: version, encryption on disk, FTS5 with trigrams.

#include <sqlite3.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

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

}  // namespace
