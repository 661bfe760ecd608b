#pragma once
// Shared set-up of the delivery database tests: a private temporary directory with HOME pointed
// into it, a fake keychain holding the database key, and small query helpers.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "vesk_base/sqlite/connection.h"
#include "vesk_engine_store/engine_store.h"
#include "vesk_platform/keychain_fake.h"
#include "vesk_store/conn.h"
#include "vesk_store/key.h"

namespace vesk_engine_store::testing {

namespace fs = std::filesystem;
using vesk_base::sqlite::Connection;

// A temporary directory, HOME inside it, and the engine key; all undone when dropped.
class TempEngine {
 public:
  TempEngine() {
    static std::atomic<int> serial{0};
    dir_ = fs::temp_directory_path() /
           ("vesk-engine-" + std::to_string(::getpid()) + "-" + std::to_string(serial.fetch_add(1)));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    if (const char* home = std::getenv("HOME")) saved_home_ = home;
    ::setenv("HOME", (dir_ / "home").c_str(), 1);
    auto k = vesk_store::key::SqlKey::fetch_or_create(KEY_SERVICE, keychain_);
    EXPECT_TRUE(k.has_value());
    if (k) key_.emplace(std::move(*k));
  }
  ~TempEngine() {
    if (saved_home_) ::setenv("HOME", saved_home_->c_str(), 1);
    else ::unsetenv("HOME");
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  TempEngine(const TempEngine&) = delete;
  TempEngine& operator=(const TempEngine&) = delete;

  const fs::path& dir() const { return dir_; }
  fs::path db() const { return dir_ / "engine.db"; }
  const vesk_store::key::SqlKey& key() const { return *key_; }
  vesk_platform::keychain::FakeKeychain& keychain() { return keychain_; }

  Result<EngineStore> open() const { return EngineStore::open(db(), *key_); }
  // A keyed connection without any schema work, for building old files and looking underneath.
  Connection raw() const {
    auto conn = vesk_store::conn::open_writer(db(), *key_);
    EXPECT_TRUE(conn.has_value()) << (conn ? "" : conn.error().message());
    return std::move(*conn);
  }

 private:
  fs::path dir_;
  std::optional<std::string> saved_home_;
  vesk_platform::keychain::FakeKeychain keychain_;
  std::optional<vesk_store::key::SqlKey> key_;
};

inline void exec_ok(Connection& conn, std::string_view sql) {
  auto r = conn.exec(sql);
  ASSERT_TRUE(r.has_value()) << r.error().message << "\nin: " << sql;
}

inline std::int64_t count(Connection& conn, std::string_view sql) {
  auto n = conn.one<std::int64_t>(sql);
  EXPECT_TRUE(n.has_value()) << (n ? "" : n.error().message) << "\nin: " << sql;
  return n && *n ? **n : -1;
}

inline std::int64_t rows(Connection& conn, std::string_view table) {
  return count(conn, "SELECT COUNT(*) FROM " + std::string(table));
}

}  // namespace vesk_engine_store::testing
