#pragma once
// Provider credentials: read from the main database, else moved there from the keychain.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vesk_daemon/keychain_access.h"

namespace vesk_store {
class Store;
class StoreReader;
}  // namespace vesk_store

namespace vesk_daemon {

class CredentialLookup {
 public:
  enum class Kind : std::uint8_t { found, absent, unanswered };
  enum class From : std::uint8_t { store, keychain };

  static CredentialLookup found(std::string credential, From from);
  static CredentialLookup absent();
  static CredentialLookup unanswered();

  Kind kind() const noexcept { return kind_; }
  // Where a found credential came from; only meaningful when found.
  From from() const noexcept { return from_; }
  // The credential when one was found, else none.
  std::optional<std::string> credential() const;

 private:
  CredentialLookup(Kind kind, std::string credential, From from);

  Kind kind_;
  std::string credential_;
  From from_;
};

// The credential of service: from the main database, else from the keychain, waiting at most
// access.credential_wait. A credential found in the keychain is stored in the main database (the
// writer only) and then deleted from the keychain. A reader never moves it.
CredentialLookup credential_within(vesk_store::Store& store, std::string_view service,
                                   const KeychainAccess& access = KeychainAccess::system());
CredentialLookup credential_within(vesk_store::StoreReader& store, std::string_view service,
                                   const KeychainAccess& access = KeychainAccess::system());

}  // namespace vesk_daemon
