#pragma once
// How the daemon reaches the keychain and time while it waits for it: the system's by default,
// replaceable so that a wait can run against a fake keychain and clock.

#include <chrono>
#include <functional>
#include <memory>
#include <string_view>

namespace vesk_platform::keychain {
class Keychain;
}

namespace vesk_daemon {

struct KeychainAccess {
  // The keychain asked; null asks the system keychain chosen at each call.
  std::shared_ptr<vesk_platform::keychain::Keychain> keychain;
  std::function<std::chrono::steady_clock::time_point()> now;
  // Sleeps the whole duration, also when a signal cuts it short.
  std::function<void(std::chrono::steady_clock::duration)> sleep;
  // Writes one status line (without its "[veskd] " prefix).
  std::function<void(std::string_view)> say;
  // How long a provider credential lookup is waited for.
  std::chrono::steady_clock::duration credential_wait = std::chrono::seconds(3);

  // The system keychain, the monotonic clock, real sleeps and standard error.
  static KeychainAccess system();
};

}  // namespace vesk_daemon
