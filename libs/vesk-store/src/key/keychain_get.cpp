/*
 * Reads one keychain item as raw bytes. A missing item is an empty optional; any other failure
 * becomes a read error naming the service. The second overload uses the system keychain.
 */
#include "key/keychain_errors.h"
#include "vesk_platform/keychain.h"
#include "vesk_store/key.h"

namespace vesk_store::key::keychain {

Result<std::optional<std::vector<std::uint8_t>>> get(std::string_view service, std::string_view account,
                                                     vesk_platform::keychain::Keychain& keychain) {
  auto data = keychain.read(service, account);
  // The byte vector is moved into the optional.
  if (data) return std::optional(std::move(*data));
  if (data.error().status == vesk_platform::keychain::status::item_not_found) return std::nullopt;
  return std::unexpected(detail::read_failed(service, data.error()));
}

Result<std::optional<std::vector<std::uint8_t>>> get(std::string_view service, std::string_view account) {
  auto system = vesk_platform::keychain::system_keychain();
  return get(service, account, *system);
}

}  // namespace vesk_store::key::keychain
