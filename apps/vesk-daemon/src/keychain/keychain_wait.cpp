// Waiting out a keychain that cannot be asked yet for a database key.
#include <fmt/format.h>

#include <memory>
#include <system_error>

#include "vesk_daemon/keychain_wait.h"
#include "vesk_platform/keychain.h"

namespace vesk_daemon {
namespace {

using vesk_store::key::SqlKey;

constexpr auto kGiveUpAfter = std::chrono::minutes(15);
constexpr auto kRetryEvery = std::chrono::seconds(20);

// One attempt: the stored key, or (only while the database does not exist yet) a new one; none
// when the database exists and its key does not.
vesk_store::Result<std::optional<SqlKey>> fetch_once(std::string_view service,
                                                     const std::filesystem::path& database_file,
                                                     vesk_platform::keychain::Keychain& keychain) {
  std::error_code ec;
  // A database that cannot even be looked at is taken to exist: no key is made over it.
  const bool database_exists = std::filesystem::exists(database_file, ec) || ec;
  if (database_exists) return SqlKey::fetch(service, keychain);
  return SqlKey::fetch_or_create(service, keychain);
}

}  // namespace

Error missing_database_key(std::string_view service, const std::filesystem::path& database_file) {
  return Error(fmt::format(
      "{} exists but its key \"{}\" is missing from the keychain.\n"
      "A new key would make everything in it unreadable, so nothing was changed.\n"
      "Restore the key (or point VESK_KEYCHAIN_DIR at the folder that holds it) and start again.",
      database_file.string(), service));
}

Result<SqlKey> fetch_named_key_waiting_for_wake(std::string_view service, const std::filesystem::path& database_file,
                                                const KeychainAccess& access) {
  const auto deadline = access.now() + kGiveUpAfter;
  bool said_waiting = false;
  for (;;) {
    std::shared_ptr<vesk_platform::keychain::Keychain> keychain =
        access.keychain ? access.keychain : vesk_platform::keychain::system_keychain();
    auto key = fetch_once(service, database_file, *keychain);
    if (key && *key) return std::move(**key);
    if (key) return std::unexpected(missing_database_key(service, database_file));
    if (!key.error().is<vesk_store::error::KeychainAsleep>()) return std::unexpected(Error(key.error()));

    const auto& asleep = key.error().get<vesk_store::error::KeychainAsleep>();
    if (access.now() >= deadline)
      return std::unexpected(Error(fmt::format(
          "the Keychain stayed unavailable for {} minutes ({}, code {}). The machine never left dark wake, or the "
          "key needs a prompt nobody answered. Your database and its key are untouched.",
          kGiveUpAfter.count(), asleep.msg, asleep.code)));
    if (!said_waiting) {
      access.say(fmt::format("waiting for a UI session ({}, code {}) \u2014 the screen is locked or the display is "
                             "off, so there is nothing to capture and nothing to prompt in",
                             asleep.msg, asleep.code));
      said_waiting = true;
    }
    access.sleep(kRetryEvery);
  }
}

}  // namespace vesk_daemon
