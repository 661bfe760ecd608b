#pragma once
// Shared set-up of the delivery database tests: a fresh HOME, a fake keychain holding the database
// key, and small query helpers.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "vesk_sqlite/connection.h"
#include "vesk_engine_store/engine_store.h"
#include "vesk_platform/keychain_fake.h"
#include "vesk_store/conn.h"
#include "vesk_store/key.h"
#include "vesk_testing/temp_home.h"
#include "vesk_types/delivery_codes.h"

namespace vesk_engine_store::testing {

namespace fs = std::filesystem;
using vesk_sqlite::Connection;
using vesk_types::delivery::ReceiptRoute;

// A fresh HOME with the file in it (not in the data directory), and the engine key; all undone
// when dropped.
class TempEngine {
 public:
  TempEngine() {
    auto k = vesk_store::key::SqlKey::fetch_or_create(KEY_SERVICE, keychain_);
    EXPECT_TRUE(k.has_value());
    if (k) key_.emplace(std::move(*k));
  }
  TempEngine(const TempEngine&) = delete;
  TempEngine& operator=(const TempEngine&) = delete;

  const vesk_testing::TempHome& home() const { return home_; }
  fs::path db() const { return home_.path() / "engine.db"; }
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
  vesk_testing::TempHome home_;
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
