// Choosing the keychain backend from the environment.
#include <cstdlib>

#include "vesk_platform/keychain.h"
#include "vesk_platform/keychain_file.h"
#include "vesk_platform/keychain_secret_service.h"

namespace vesk_platform::keychain {

// A non-empty directory variable selects the file store in that directory. Unset or empty, it
// falls back to a Secret Service keychain built with no arguments.
std::unique_ptr<Keychain> system_keychain() {
  const char* dir = std::getenv(kKeychainDirVariable);
  if (dir != nullptr && *dir != '\0') return std::make_unique<FileKeychain>(dir);
  return std::make_unique<SecretServiceKeychain>();
}

}  // namespace vesk_platform::keychain
