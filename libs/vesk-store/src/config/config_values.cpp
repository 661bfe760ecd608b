#include "vesk_store/config.h"
#include "vesk_store/store.h"

namespace vesk_store {

Result<std::optional<std::string>> Store::config_get(std::string_view key) {
  auto value = conn_.one<std::string>("SELECT value FROM config WHERE key = ?1", key);
  if (!value) return std::unexpected(std::move(value.error()));
  return std::move(*value);
}

Result<void> Store::config_set(std::string_view key, std::string_view value, std::int64_t now_ms) {
  auto r = conn_.execute(
      "INSERT INTO config(key, value, updated_at_ms) VALUES (?1, ?2, ?3) "
      "ON CONFLICT(key) DO UPDATE SET value = excluded.value, updated_at_ms = excluded.updated_at_ms",
      key, value, now_ms);
  if (!r) return std::unexpected(std::move(r.error()));
  return {};
}

Result<bool> Store::injection_enabled() {
  auto value = config_get(config::kInjectionEnabled);
  if (!value) return std::unexpected(std::move(value.error()));
  return config::switched_on(*value);
}

}  // namespace vesk_store
