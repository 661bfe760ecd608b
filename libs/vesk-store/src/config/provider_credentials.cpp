// Provider credentials kept in the main database.

#include "vesk_base/try.h"
#include "vesk_base/unicode.h"
#include "vesk_store/store.h"
#include "vesk_types/provider_key.h"

namespace vesk_store::detail {

Result<std::optional<std::string>> ConfigReads::stored_provider_credential(std::string_view service) {
  return VESK_TRY(connection().one<std::string>("SELECT secret FROM provider_credentials WHERE service = ?1", service));
}

std::optional<std::string> ConfigReads::provider_credential(std::string_view service) {
  // A failed read is "no credential": callers fall back to their other sources.
  auto secret = stored_provider_credential(service);
  if (!secret || !*secret) return std::nullopt;
  // Text that is not UTF-8 cannot be a usable secret; it reads as a failed read.
  if (!vesk_base::unicode::is_valid_utf8(**secret)) return std::nullopt;
  std::string_view trimmed = vesk_base::unicode::trim(**secret);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

Result<void> ConfigWrites::set_provider_credential(std::string_view service, std::string_view secret,
                                                   std::int64_t now_ms) {
  std::string_view trimmed = vesk_base::unicode::trim(secret);
  // The secret goes into a request header, where a control character would split the header.
  if (vesk_types::has_control_character(trimmed))
    return std::unexpected(Error(error::InvalidCredential{"it holds a control character"}));
  VESK_TRY(trimmed.empty()
               ? connection().execute("DELETE FROM provider_credentials WHERE service = ?1", service)
               : connection().execute(
                     "INSERT INTO provider_credentials(service, secret, updated_at_ms) VALUES (?1, ?2, ?3) "
                     "ON CONFLICT(service) DO UPDATE SET secret = excluded.secret, updated_at_ms = excluded.updated_at_ms",
                     service, trimmed, now_ms));
  return {};
}

}  // namespace vesk_store::detail
