// Opening the encrypted databases: keying, the key probe, the version floor, the settings of each
// kind of connection, and the file being a standard SQLCipher 4 database.

#include <sqlite3.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <new>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "../src/conn/raw_key_text.h"
#include "vesk_base/log.h"
#include "vesk_platform/keychain_fake.h"
#include "vesk_store/conn.h"
#include "vesk_store/key.h"
#include "vesk_testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using vesk_sqlite::Connection;
using vesk_store::key::SqlKey;

std::array<std::uint8_t, 32> pattern(std::uint8_t first) {
  std::array<std::uint8_t, 32> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(first + i);
  return bytes;
}

std::string hex(std::span<const std::uint8_t> bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (auto b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

unsigned mode_of(const fs::path& path) {
  struct stat st{};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// A raw SQLCipher connection, as another program would open the file.
struct RawDb {
  sqlite3* db = nullptr;
  explicit RawDb(const fs::path& path, int flags = SQLITE_OPEN_READWRITE) {
    sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  }
  ~RawDb() { sqlite3_close(db); }
  int exec(const std::string& sql) { return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr); }
  std::string text(const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
      const auto* t = sqlite3_column_text(st, 0);
      out = t ? reinterpret_cast<const char*>(t) : "";
    } else {
      out = std::string("error: ") + sqlite3_errmsg(db);
    }
    sqlite3_finalize(st);
    return out;
  }
};

class Conn : public ::testing::Test {
 protected:
  void SetUp() override {
    keychain.put("vesk.store.user", "vesk", pattern(0));
    keychain.put("vesk.store.engine", "vesk", pattern(100));
  }

  SqlKey key(std::string_view service = "vesk.store.user") {
    auto k = SqlKey::fetch_or_create(service, keychain);
    EXPECT_TRUE(k.has_value());
    return std::move(*k);
  }
  // A writer-made database holding one table with one row.
  fs::path make_db(const SqlKey& k, const std::string& name = "user.db") {
    auto path = dir / name;
    auto conn = vesk_store::conn::open_writer(path, k);
    EXPECT_TRUE(conn) << (conn ? "" : conn.error().message());
    EXPECT_TRUE(conn->exec("CREATE TABLE t(x TEXT); INSERT INTO t VALUES ('kept')"));
    return path;
  }

  vesk_testing::TempDir tmp{"vesk-conn"};
  const fs::path dir = tmp.path();
  vesk_platform::keychain::FakeKeychain keychain;
};

using Opener = std::function<vesk_store::Result<Connection>(const fs::path&, const SqlKey&)>;
struct NamedOpener {
  const char* name;
  Opener open;
};
const NamedOpener kOpeners[] = {
    {"writer", vesk_store::conn::open_writer},
    {"reader", vesk_store::conn::open_reader},
    {"serving reader", vesk_store::conn::open_serving_reader},
};

TEST_F(Conn, WriterCreatesPrivateDirectoriesAndAnEncryptedFileThatReopens) {
  mode_t old = ::umask(022);
  auto k = key();
  auto path = dir / "a" / "b" / "user.db";
  {
    auto conn = vesk_store::conn::open_writer(path, k);
    ASSERT_TRUE(conn) << conn.error().message();
    ASSERT_TRUE(conn->exec("CREATE TABLE t(x TEXT); INSERT INTO t VALUES ('kept')"));
  }
  ::umask(old);
  EXPECT_EQ(mode_of(dir / "a"), 0700u);
  EXPECT_EQ(mode_of(dir / "a" / "b"), 0700u);
  EXPECT_NE(file_bytes(path).substr(0, 16), std::string("SQLite format 3\0", 16));

  for (const auto& opener : kOpeners) {
    auto again = opener.open(path, k);
    ASSERT_TRUE(again) << opener.name << ": " << again.error().message();
    EXPECT_EQ(again->one<std::string>("SELECT x FROM t").value(), "kept") << opener.name;
  }
}

TEST_F(Conn, ExistingDirectoryIsKeptAndAFileInTheWayIsAnIoError) {
  auto k = key();
  fs::create_directories(dir / "open");
  fs::permissions(dir / "open", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  ASSERT_TRUE(vesk_store::conn::open_writer(dir / "open" / "user.db", k));
  EXPECT_EQ(mode_of(dir / "open"), 0750u);

  std::ofstream(dir / "blocker") << "x";
  auto blocked = vesk_store::conn::open_writer(dir / "blocker" / "sub" / "user.db", k);
  ASSERT_FALSE(blocked);
  EXPECT_TRUE(blocked.error().is<vesk_store::error::Io>()) << blocked.error().debug();
}

TEST_F(Conn, EachKindAppliesItsSettings) {
  auto k = key();
  auto path = make_db(k);
  struct Expect {
    const char* pragma;
    std::int64_t writer, reader, serving;  // -1: not checked for that kind
  };
  const Expect table[] = {
      {"foreign_keys", 1, 1, 1},
      {"trusted_schema", 1, 1, 1},
      {"busy_timeout", 5000, 5000, 5000},
      {"temp_store", 2, 2, 2},
      {"cipher_page_size", 8192, 8192, 8192},
      {"query_only", 0, 1, 1},
      {"cache_size", -65536, -16384, -65536},
      {"synchronous", 1, -1, -1},
      {"wal_autocheckpoint", 1000, -1, -1},
      {"journal_size_limit", 67108864, -1, -1},
  };
  for (int kind = 0; kind < 3; ++kind) {
    auto conn = kOpeners[kind].open(path, k);
    ASSERT_TRUE(conn) << kOpeners[kind].name;
    for (const auto& e : table) {
      std::int64_t want = kind == 0 ? e.writer : kind == 1 ? e.reader : e.serving;
      if (want == -1) continue;
      auto got = conn->one<std::int64_t>(std::string("PRAGMA ") + e.pragma);
      ASSERT_TRUE(got && *got) << e.pragma;
      EXPECT_EQ(**got, want) << kOpeners[kind].name << ": " << e.pragma;
    }
    EXPECT_EQ(conn->one<std::string>("PRAGMA journal_mode").value(), "wal") << kOpeners[kind].name;
  }
}

TEST_F(Conn, WrongKeyPlainFileAndGarbageAreNotEncryptedOrWrongKey) {
  auto k = key();
  auto other = key("vesk.store.engine");
  auto encrypted = make_db(k, "encrypted.db");
  auto plain = dir / "plain.db";
  {
    RawDb raw(plain, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    ASSERT_EQ(raw.exec("CREATE TABLE t(x); INSERT INTO t VALUES (1)"), SQLITE_OK);
  }
  auto garbage = dir / "garbage.db";
  std::ofstream(garbage, std::ios::binary) << std::string(20000, '\x5a');

  struct Case {
    const char* what;
    fs::path path;
    const SqlKey* key;
  };
  const Case cases[] = {{"wrong key", encrypted, &other}, {"plain file", plain, &k}, {"garbage", garbage, &k}};
  for (const auto& c : cases) {
    const std::string before = file_bytes(c.path);
    for (const auto& opener : kOpeners) {
      vesk_base::log::Capture logs;
      auto conn = opener.open(c.path, *c.key);
      ASSERT_FALSE(conn) << c.what << " / " << opener.name;
      ASSERT_TRUE(conn.error().is<vesk_store::error::NotEncryptedOrWrongKey>()) << conn.error().debug();
      EXPECT_EQ(conn.error().get<vesk_store::error::NotEncryptedOrWrongKey>().path, c.path);
      EXPECT_EQ(conn.error().message(),
                "database is not readable with the key from the keychain \u2014 wrong key, or the file is not an "
                "encrypted vesk store: " +
                    c.path.string());
      // Nothing of the key leaks into the error or the log.
      const std::string key_hex = hex(c.key->bytes());
      EXPECT_THAT(conn.error().debug(), ::testing::Not(::testing::HasSubstr(key_hex)));
      for (const auto& record : logs.records()) {
        for (const auto& field : record.fields) EXPECT_THAT(field.value, ::testing::Not(::testing::HasSubstr(key_hex)));
      }
    }
    // A refused open leaves the file as it was.
    EXPECT_EQ(file_bytes(c.path), before) << c.what;
  }
}

TEST_F(Conn, ReadersNeverCreateAndRefuseWrites) {
  auto k = key();
  auto missing = dir / "nowhere" / "user.db";
  for (const auto& opener : {kOpeners[1], kOpeners[2]}) {
    auto conn = opener.open(missing, k);
    ASSERT_FALSE(conn) << opener.name;
    EXPECT_TRUE(conn.error().is<vesk_store::error::Sqlite>()) << conn.error().debug();
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
  }
  auto path = make_db(k);
  for (const auto& opener : {kOpeners[1], kOpeners[2]}) {
    auto conn = opener.open(path, k);
    ASSERT_TRUE(conn) << opener.name;
    for (const char* write : {"INSERT INTO t VALUES ('new')", "CREATE TABLE u(y)", "DELETE FROM t"}) {
      auto r = conn->exec(write);
      EXPECT_FALSE(r) << opener.name << ": " << write;
    }
    EXPECT_EQ(conn->one<std::int64_t>("SELECT count(*) FROM t").value(), 1);
  }
}

TEST_F(Conn, NewEmptyFilePassesTheProbeAndIsEncryptedWhenFirstWritten) {
  auto k = key();
  auto path = dir / "fresh.db";
  std::ofstream(path).close();  // exists, zero bytes
  auto conn = vesk_store::conn::open_writer(path, k);
  ASSERT_TRUE(conn) << conn.error().message();
  ASSERT_TRUE(conn->exec("CREATE TABLE t(x)"));
  conn->close();
  EXPECT_NE(file_bytes(path).substr(0, 15), "SQLite format 3");
  auto other = key("vesk.store.engine");
  EXPECT_FALSE(vesk_store::conn::open_reader(path, other));
}

TEST_F(Conn, FileIsAStandardSqlcipher4Database) {
  auto k = key();
  auto path = make_db(k);
  const std::string raw_key = "PRAGMA key = \"x'" + hex(k.bytes()) + "'\"";
  {
    RawDb raw(path);
    ASSERT_EQ(raw.exec(raw_key), SQLITE_OK);
    ASSERT_EQ(raw.exec("PRAGMA cipher_page_size = 8192"), SQLITE_OK);
    EXPECT_EQ(raw.text("SELECT x FROM t"), "kept");
  }
  {
    RawDb raw(path);  // no key
    EXPECT_THAT(raw.text("SELECT x FROM t"), ::testing::StartsWith("error: "));
  }
  {
    RawDb raw(path);  // the key, but SQLCipher's default page size
    ASSERT_EQ(raw.exec(raw_key), SQLITE_OK);
    EXPECT_THAT(raw.text("SELECT x FROM t"), ::testing::StartsWith("error: "));
  }
  {
    RawDb raw(path);  // the same hex taken as a passphrase, not a raw key
    ASSERT_EQ(raw.exec("PRAGMA key = '" + hex(k.bytes()) + "'"), SQLITE_OK);
    ASSERT_EQ(raw.exec("PRAGMA cipher_page_size = 8192"), SQLITE_OK);
    EXPECT_THAT(raw.text("SELECT x FROM t"), ::testing::StartsWith("error: "));
  }
}

TEST_F(Conn, KeyTextIsTheRawFormAndIsWipedAfterUse) {
  auto bytes = pattern(0xf0);  // wraps: f0 .. ff 00 .. 0f, leading zeros included
  alignas(vesk_store::conn::detail::RawKeyText) unsigned char storage[sizeof(vesk_store::conn::detail::RawKeyText)];
  auto* text = new (storage) vesk_store::conn::detail::RawKeyText(std::span<const std::uint8_t, 32>(bytes));
  EXPECT_EQ(std::string(text->data(), vesk_store::conn::detail::RawKeyText::size), "x'" + hex(bytes) + "'");
  EXPECT_EQ(vesk_store::conn::detail::RawKeyText::size, 67u);
  text->~RawKeyText();
  for (unsigned char c : storage) ASSERT_EQ(c, 0);
}

TEST(ConnVersionFloor, VersionTexts) {
  struct Case {
    const char* version;
    bool ok;
  };
  const Case cases[] = {
      {"3.42.0", true}, {"3.51.3", true}, {"3.41.2", false}, {"4", true},     {"4.0.0", true},
      {"3", false},     {"3.x", false},   {"2.99.0", false}, {"+3.+42", true}, {"3.42", true},
      {"", false},      {"3.", false},    {"10.1", true},    {"x.50", false},  {"3.4200000000000", false},
      {"3.-42", false},
  };
  for (const auto& c : cases) {
    auto r = vesk_store::conn::check_version_floor(c.version);
    EXPECT_EQ(r.has_value(), c.ok) << c.version;
    if (!r) {
      ASSERT_TRUE(r.error().is<vesk_store::error::SqliteTooOld>());
      const auto& too_old = r.error().get<vesk_store::error::SqliteTooOld>();
      EXPECT_EQ(too_old.found, c.version);
      EXPECT_EQ(r.error().message(), std::string("sqlite ") + c.version + " is too old: FTS5 secure-delete requires 3.42");
    }
  }
}

}  // namespace
