#pragma once
// Store methods of one family, split into a read half (every handle) and a write half (the
// writer only); see vesk_store/store.h.
//
// Settings and provider credentials kept in the main database (their names: vesk_store/config.h).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "vesk_store/error.h"
#include "vesk_store/methods/handles.h"

namespace vesk_store::detail {

class ConfigReads {
 public:
  // The stored value of a key, exactly as written; none when the key has no row.
  Result<std::optional<std::string>> config_get(std::string_view key);
  // Whether agent-context injection is on: off only when injection.enabled is exactly "false".
  Result<bool> injection_enabled();

  // The trimmed secret of a service; none when there is none, it is blank, or the read fails.
  std::optional<std::string> provider_credential(std::string_view service);
  // The service's stored secret exactly as written (none without a row), for a caller that must
  // tell a failed read from an absent secret.
  Result<std::optional<std::string>> stored_provider_credential(std::string_view service);

 protected:
  ConfigReads() = default;
  ~ConfigReads() = default;

 private:
  // The handle these methods belong to and its connection (defined where the handle is complete).
  StoreReader& self();
  vesk_sqlite::Connection& connection();
};

class ConfigWrites {
 public:
  // Writes the value and its time, replacing an existing row of the key.
  Result<void> config_set(std::string_view key, std::string_view value, std::int64_t now_ms);
  // config_set for each (key, value) in order, all or nothing: a failure leaves every key as it was.
  Result<void> config_set_all(std::span<const std::pair<std::string_view, std::string>> values, std::int64_t now_ms);

  // Stores the trimmed secret, replacing the service's row; a blank secret deletes the row.
  Result<void> set_provider_credential(std::string_view service, std::string_view secret, std::int64_t now_ms);

 protected:
  ConfigWrites() = default;
  ~ConfigWrites() = default;

 private:
  // The handle these methods belong to and its connection (defined where the handle is complete).
  Store& self();
  vesk_sqlite::Connection& connection();
};

}  // namespace vesk_store::detail
