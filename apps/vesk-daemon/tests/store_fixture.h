#pragma once
// A fresh main database in a temporary folder, for the tests of credentials and tier checks.

#include <gtest/gtest.h>

#include "vesk_platform/keychain_fake.h"
#include "vesk_store/key.h"
#include "vesk_store/store.h"
#include "vesk_testing/temp_dir.h"

namespace vesk_daemon_test {

inline vesk_store::Store open_test_store(const vesk_testing::TempDir& dir) {
  vesk_platform::keychain::FakeKeychain keys;
  auto key = vesk_store::key::SqlKey::fetch_or_create("vesk.store.user", keys);
  EXPECT_TRUE(key);
  auto store = vesk_store::Store::open(dir / "user.db", *key, 1'700'000'000'000);
  EXPECT_TRUE(store) << (store ? "" : store.error().message());
  return std::move(*store);
}

}  // namespace vesk_daemon_test
