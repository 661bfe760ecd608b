// Choosing the backend from the environment.

#include <cstdlib>

#include <gtest/gtest.h>

#include "keychain_test_support.h"
#include "vesk_platform/keychain.h"
#include "vesk_platform/keychain_file.h"
#include "vesk_platform/keychain_secret_service.h"

namespace {

using namespace vesk_platform::keychain;

class EnvGuard {
 public:
  explicit EnvGuard(const char* name) : name_(name) {
    if (const char* v = std::getenv(name)) old_ = v;
  }
  ~EnvGuard() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(SystemKeychain, FileStoreWhenTheDirectoryIsSetElseSecretService) {
  EnvGuard guard(kKeychainDirVariable);
  keychain_test::TempDir tmp;

  ::setenv(kKeychainDirVariable, (tmp.path() / "kc").c_str(), 1);
  auto kc = system_keychain();
  auto* file = dynamic_cast<FileKeychain*>(kc.get());
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->directory(), tmp.path() / "kc");
  const std::uint8_t byte = 42;
  ASSERT_TRUE(kc->write("s", "a", std::span(&byte, 1)));
  EXPECT_TRUE(std::filesystem::exists(tmp.path() / "kc" / FileKeychain::item_file_name("s", "a")));

  ::setenv(kKeychainDirVariable, "", 1);
  EXPECT_NE(dynamic_cast<SecretServiceKeychain*>(system_keychain().get()), nullptr);
  ::unsetenv(kKeychainDirVariable);
  EXPECT_NE(dynamic_cast<SecretServiceKeychain*>(system_keychain().get()), nullptr);
}

}  // namespace
