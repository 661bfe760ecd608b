// What every seeding helper of the handler tests shares: the window a frame showed, the two windows
// the tests use, and the unwrapping of a store call the seeding cannot go on without.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "vesk_store/store.h"

namespace vesk_daemon::testing {

// The window a frame showed; every part may be unknown.
struct Window {
  std::optional<std::string> bundle_id{};
  std::optional<std::string> app_name{};
  std::optional<std::string> title{};
  std::optional<std::string> url{};
};

// An editor the tests never block, and a password vault they do.
inline const Window kEditor{.bundle_id = "com.editor", .app_name = "Editor", .title = "notes.md"};
inline const Window kVault{.bundle_id = "com.vault", .app_name = "Vault", .title = "Passwords"};

// The value of a store call the seeding cannot go on without; a failure is reported where it happened.
template <class T>
T seeded(vesk_store::Result<T> r, const char* what) {
  EXPECT_TRUE(r.has_value()) << what << ": " << (r ? "" : r.error().message());
  if (!r) return T{};
  return std::move(*r);
}
inline void seeded(vesk_store::Result<void> r, const char* what) {
  EXPECT_TRUE(r.has_value()) << what << ": " << (r ? "" : r.error().message());
}

}  // namespace vesk_daemon::testing
