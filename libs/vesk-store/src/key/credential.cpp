// Provider credentials in the keychain, with the earlier product's items as a fallback.

#include "key/keychain_errors.h"
#include "key/wipe.h"
#include "vesk_base/try.h"
#include "vesk_base/unicode.h"
#include "vesk_platform/keychain.h"
#include "vesk_store/key.h"

namespace vesk_store::key::credential {
namespace {

// Every credential sits under this one account name, so the service alone picks the item.
constexpr std::string_view kAccount = "default";

}  // namespace

// Reads the current service first, then its mapped earlier service. A value found under the
// earlier name is copied to the current one. Invalid UTF-8, or text that is all whitespace after
// trimming, gives nullopt rather than an error.
Result<std::optional<std::string>> get(std::string_view service, vesk_platform::keychain::Keychain& kc) {
  auto stored = VESK_TRY(keychain::get(service, kAccount, kc));

  if (!stored) {
    auto legacy = legacy_service(service);
    if (!legacy) return std::nullopt;
    stored = VESK_TRY(keychain::get(*legacy, kAccount, kc));
    if (!stored) return std::nullopt;
    // Copied as found; the earlier item is left for the uninstaller.
    if (auto w = kc.write(service, kAccount, *stored); !w) {
      // Bytes read but not copied are wiped before the error returns.
      detail::wipe(*stored);
      return std::unexpected(detail::write_failed(service, w.error()));
    }
  }

  std::vector<std::uint8_t>& bytes = *stored;
  // Zeroes the raw bytes on every return path, so only the returned string holds the text.
  detail::WipeOnExit wipe_copy(bytes);
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!vesk_base::unicode::is_valid_utf8(text)) return std::nullopt;
  const std::string_view trimmed = vesk_base::unicode::trim(text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

Result<std::optional<std::string>> get(std::string_view service) {
  // Same lookup, against the system keychain.
  auto system = vesk_platform::keychain::system_keychain();
  return get(service, *system);
}

Result<void> remove(std::string_view service, vesk_platform::keychain::Keychain& kc) {
  auto r = kc.remove(service, kAccount);
  // Removing an item that does not exist succeeds, so repeated removals are harmless.
  if (r || r.error().status == vesk_platform::keychain::status::item_not_found) return {};
  return std::unexpected(detail::write_failed(service, r.error()));
}

Result<void> remove(std::string_view service) {
  auto system = vesk_platform::keychain::system_keychain();
  return remove(service, *system);
}

}  // namespace vesk_store::key::credential
