// Settings kept in the main database, and the injection switch read from them.

#include "vesk_base/try.h"
#include "vesk_store/config.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

// A key with no row gives an empty optional, not an error.
Result<std::optional<std::string>> ConfigReads::config_get(std::string_view key) {
  return VESK_TRY(connection().one<std::string>("SELECT value FROM config WHERE key = ?1", key));
}

Result<void> ConfigWrites::config_set(std::string_view key, std::string_view value, std::int64_t now_ms) {
  VESK_TRY(connection().execute(
      "INSERT INTO config(key, value, updated_at_ms) VALUES (?1, ?2, ?3) "
      "ON CONFLICT(key) DO UPDATE SET value = excluded.value, updated_at_ms = excluded.updated_at_ms",
      key, value, now_ms));
  return {};
}

// Every pair is written before the one commit, so the commit is reached only when all writes
// succeeded; a repeated key is written twice and the later pair's value is the one kept.
Result<void> ConfigWrites::config_set_all(std::span<const std::pair<std::string_view, std::string>> values,
                                          std::int64_t now_ms) {
  auto tx = VESK_TRY(connection().transaction());
  for (const auto& [key, value] : values) VESK_TRY(config_set(key, value, now_ms));
  VESK_TRY(tx.commit());
  return {};
}

// A failed read comes back as an error, never as "off"; how a missing key or stored text maps to
// on or off is left to config::switched_on.
Result<bool> ConfigReads::injection_enabled() {
  return config::switched_on(VESK_TRY(config_get(config::kInjectionEnabled)));
}

}  // namespace vesk_store::detail
