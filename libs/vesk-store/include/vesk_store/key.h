#pragma once
// Database keys: 32 random bytes per database, kept in the keychain and wiped from memory when dropped.
// Also the keychain primitives the daemon uses for items that earlier releases stored there.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_store/error.h"

namespace vesk_platform::keychain {
class Keychain;
}

namespace vesk_store::key {

class SqlKey {
 public:
  // Fetches the key stored for `service`, copying an earlier-name key or creating one when missing.
  static Result<SqlKey> fetch_or_create(std::string_view service);
  static Result<SqlKey> fetch_or_create(std::string_view service, vesk_platform::keychain::Keychain& keychain);
  // The same without creating: none when neither name holds a key (for a database that exists).
  static Result<std::optional<SqlKey>> fetch(std::string_view service, vesk_platform::keychain::Keychain& keychain);

  SqlKey(SqlKey&& other) noexcept;  // the source is wiped
  SqlKey& operator=(SqlKey&& other) noexcept;
  SqlKey(const SqlKey&) = delete;
  SqlKey& operator=(const SqlKey&) = delete;
  ~SqlKey();

  std::span<const std::uint8_t, 32> bytes() const noexcept { return bytes_; }

 private:
  explicit SqlKey(std::span<const std::uint8_t, 32> bytes) noexcept;
  void wipe() noexcept;

  std::array<std::uint8_t, 32> bytes_{};
};

// The service name the earlier release used for `service` ("vesk.store.user" -> "qiv.store.user"),
// or none. Exact and case-sensitive.
std::optional<std::string_view> legacy_service(std::string_view service);

namespace keychain {

// The bytes of the generic password (service, account); none when there is no such item. A locked
// or unreachable keychain gives Error::KeychainAsleep, any other refusal Error::Keychain.
Result<std::optional<std::vector<std::uint8_t>>> get(std::string_view service, std::string_view account);
Result<std::optional<std::vector<std::uint8_t>>> get(std::string_view service, std::string_view account,
                                                     vesk_platform::keychain::Keychain& keychain);

}  // namespace keychain

namespace credential {

// A provider credential (account "default") as trimmed text; none when there is no usable one
// (missing, not UTF-8, or blank). Copies an earlier-name item to the current name first.
Result<std::optional<std::string>> get(std::string_view service);
Result<std::optional<std::string>> get(std::string_view service, vesk_platform::keychain::Keychain& keychain);

// Deletes the current-name item (account "default"); succeeds when there was none. Earlier-name
// items are left alone. (The operation is "delete", which C++ reserves.)
Result<void> remove(std::string_view service);
Result<void> remove(std::string_view service, vesk_platform::keychain::Keychain& keychain);

}  // namespace credential

}  // namespace vesk_store::key
