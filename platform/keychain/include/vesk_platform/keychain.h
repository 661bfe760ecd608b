#pragma once
// Generic passwords addressed by a service and an account: the seam where the daemon keeps its
// database keys and earlier provider credentials.
//
// Failures carry the signed 32-bit status codes of the Keychain (item not found, the "asleep"
// states that the daemon waits out, and refusals), each with the backend's own text for it, so
// the code above reads as it would against the Keychain itself.

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vesk_platform::keychain {

namespace status {
inline constexpr std::int32_t item_not_found = -25300;
// The asleep states: the store cannot be asked yet (locked, dark wake, no way to show a prompt).
inline constexpr std::int32_t interaction_not_allowed = -25308;
inline constexpr std::int32_t in_dark_wake = -25320;
inline constexpr std::int32_t authorization_interaction_not_allowed = -60007;
inline constexpr std::int32_t authorization_internal = -60008;
// Refusals raised by the Linux backends.
inline constexpr std::int32_t not_available = -25291;  // no secret store to ask
inline constexpr std::int32_t auth_failed = -25293;    // the store refused the request
inline constexpr std::int32_t io = -36;                // the file store failed to read or write
inline constexpr std::int32_t param = -50;             // a service or account the store cannot hold
}  // namespace status

// True for the statuses in which the store cannot be asked yet and a caller may retry later.
constexpr bool is_asleep(std::int32_t code) noexcept {
  return code == status::interaction_not_allowed || code == status::in_dark_wake ||
         code == status::authorization_interaction_not_allowed || code == status::authorization_internal;
}

// A generic text for a status, for backends and fakes that have no more specific one.
std::string status_text(std::int32_t code);

struct Failure {
  std::int32_t status = 0;
  std::string message;  // the system's text for the failure; never holds secret data
};

template <class T>
using Result = std::expected<T, Failure>;

class Keychain {
 public:
  virtual ~Keychain() = default;

  // The data of the item, or status::item_not_found when there is none.
  virtual Result<std::vector<std::uint8_t>> read(std::string_view service, std::string_view account) = 0;
  // Creates the item, or replaces the data of an existing one.
  virtual Result<void> write(std::string_view service, std::string_view account,
                             std::span<const std::uint8_t> data) = 0;
  // Deletes the item, or status::item_not_found when there is none.
  virtual Result<void> remove(std::string_view service, std::string_view account) = 0;
};

// The environment variable that selects the file store and names its directory.
inline constexpr const char* kKeychainDirVariable = "VESK_KEYCHAIN_DIR";

// The file store under VESK_KEYCHAIN_DIR when that is set (and not empty), else the Secret
// Service. Decided at every call from the current environment.
std::unique_ptr<Keychain> system_keychain();

}  // namespace vesk_platform::keychain
