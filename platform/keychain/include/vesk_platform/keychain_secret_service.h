#pragma once
// The Secret Service (org.freedesktop.secrets, as gnome-keyring or KeePassXC provide it) through
// libsecret.
//
// Items are stored under the schema "com.vesk.GenericPassword" with the attributes service and
// account, their data as application/octet-stream so any bytes round-trip. This backend never
// shows a prompt: a locked collection or item answers status::interaction_not_allowed, as does a
// service that does not answer within the timeout, so callers wait it out as they would a locked
// keychain. No session bus, or no Secret Service on it, is a refusal (status::not_available)
// whose text names both remedies.

#include <chrono>

#include "vesk_platform/keychain.h"

namespace vesk_platform::keychain {

class SecretServiceKeychain final : public Keychain {
 public:
  static constexpr std::chrono::milliseconds kDefaultTimeout{5000};

  explicit SecretServiceKeychain(std::chrono::milliseconds timeout = kDefaultTimeout) noexcept;

  Result<std::vector<std::uint8_t>> read(std::string_view service, std::string_view account) override;
  Result<void> write(std::string_view service, std::string_view account,
                     std::span<const std::uint8_t> data) override;
  Result<void> remove(std::string_view service, std::string_view account) override;

  // What write() would meet before storing the item, with nothing stored: success when the item
  // exists unlocked or the default collection can take it; the same refusals as write() otherwise
  // (a Secret Service without a default collection is status::not_available).
  Result<void> can_write(std::string_view service, std::string_view account);

 private:
  std::chrono::milliseconds timeout_;
};

}  // namespace vesk_platform::keychain
