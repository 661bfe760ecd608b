#pragma once
// Database keys: 32 random bytes per database, kept in the keychain and wiped from memory when dropped.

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

  SqlKey(SqlKey&& other) noexcept;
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

}  // namespace vesk_store::key
