#pragma once
// A store file of a test's own: a fresh folder, a key from a fake keychain, and the openers over
// both, for tests that open the same file more than once or from more than one process.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "vesk_platform/keychain_fake.h"
#include "vesk_store/conn.h"
#include "vesk_store/key.h"
#include "vesk_store/store.h"
#include "vesk_testing/temp_dir.h"

namespace vesk_store::testing {

class StoreFile {
 public:
  static constexpr std::int64_t kCreatedAt = 1'700'000'000'000;

  StoreFile() {
    vesk_platform::keychain::FakeKeychain keychain;
    auto key = key::SqlKey::fetch_or_create("vesk.store.user", keychain);
    EXPECT_TRUE(key) << key.error().message();
    if (key) key_.emplace(std::move(*key));
  }

  std::filesystem::path path() const { return dir_ / "user.db"; }
  const key::SqlKey& key() const { return *key_; }

  // The writer store, with the ladder run.
  Store open() const {
    auto store = Store::open(path(), key(), kCreatedAt);
    if (!store) throw std::runtime_error("the store did not open: " + store.error().message());
    return std::move(*store);
  }
  // A plain writer connection, without the ladder.
  vesk_sqlite::Connection connection() const {
    auto conn = conn::open_writer(path(), key());
    if (!conn) throw std::runtime_error("the store file did not open: " + conn.error().message());
    return std::move(*conn);
  }

 private:
  vesk_testing::TempDir dir_{"vesk-store-file"};
  std::optional<key::SqlKey> key_;
};

}  // namespace vesk_store::testing
