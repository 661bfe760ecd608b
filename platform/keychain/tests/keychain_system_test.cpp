// Choosing the backend from the environment.

#include <filesystem>
#include <optional>
#include <string_view>

#include <gtest/gtest.h>

#include "vesk_platform/keychain.h"
#include "vesk_platform/keychain_file.h"
#include "vesk_platform/keychain_secret_service.h"
#include "vesk_testing/scoped_env.h"
#include "vesk_testing/temp_dir.h"

namespace {

using namespace vesk_platform::keychain;

// With the directory variable naming a folder, system_keychain returns a FileKeychain rooted
// there, and a write lands as that item's file in the folder. With the variable empty or unset, it
// returns a SecretServiceKeychain instead.
TEST(SystemKeychain, FileStoreWhenTheDirectoryIsSetElseSecretService) {
  vesk_testing::TempDir tmp;
  {
    vesk_testing::ScopedEnv env(kKeychainDirVariable, (tmp / "kc").string());
    auto kc = system_keychain();
    auto* file = dynamic_cast<FileKeychain*>(kc.get());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->directory(), tmp / "kc");
    const std::uint8_t byte = 42;
    // One byte is enough to show that the write reaches the disk under the name item_file_name
    // gives for service "s" and account "a".
    ASSERT_TRUE(kc->write("s", "a", std::span(&byte, 1)));
    EXPECT_TRUE(std::filesystem::exists(tmp / "kc" / FileKeychain::item_file_name("s", "a")));
  }
  // The empty value and the unset variable are separate cases; the streamed label says which one
  // failed.
  for (const std::optional<std::string_view> value : {std::optional<std::string_view>(""), std::optional<std::string_view>()}) {
    vesk_testing::ScopedEnv env(kKeychainDirVariable, value);
    EXPECT_NE(dynamic_cast<SecretServiceKeychain*>(system_keychain().get()), nullptr) << (value ? "empty" : "unset");
  }
}

}  // namespace
