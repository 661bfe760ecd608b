#pragma once
// A database key fetched from a keychain that may not be ready yet (locked screen, dark wake).

#include <filesystem>
#include <string_view>

#include "vesk_daemon/error.h"
#include "vesk_daemon/keychain_access.h"
#include "vesk_store/key.h"

namespace vesk_daemon {

// The keychain service of the main database's key.
inline constexpr std::string_view kMainStoreKeyService = "vesk.store.user";

// The key of the database at database_file under the keychain service (for example
// "vesk.store.user" for user.db). Retries every 20 s while the keychain is not available yet and
// gives up after 15 minutes, printing one waiting line after the first refusal. A key is created
// only while database_file does not exist: a new key for an existing database would make it
// unreadable, so a missing key then stops with an error naming the file and the service.
Result<vesk_store::key::SqlKey> fetch_named_key_waiting_for_wake(std::string_view service,
                                                                 const std::filesystem::path& database_file,
                                                                 const KeychainAccess& access = KeychainAccess::system());

// The error of a database that exists while its key does not: it names the file and the service.
Error missing_database_key(std::string_view service, const std::filesystem::path& database_file);

}  // namespace vesk_daemon
