// The database key: fetched from the keychain or made and stored there, wiped when dropped.

#include <sys/random.h>

#include <algorithm>
#include <cerrno>

#include <fmt/format.h>

#include "key/keychain_errors.h"
#include "key/wipe.h"
#include "vesk_base/log.h"
#include "vesk_base/try.h"
#include "vesk_platform/keychain.h"
#include "vesk_store/key.h"

namespace vesk_store::key {
namespace {

constexpr std::string_view kAccount = "vesk";
constexpr std::string_view kLegacyAccount = "qiv";
constexpr std::size_t kKeyBytes = 32;

// The stored item's bytes, from the current name or copied from the earlier one; none when neither
// exists.
Result<std::optional<std::vector<std::uint8_t>>> fetch_stored(std::string_view service,
                                                              vesk_platform::keychain::Keychain& kc) {
  auto current = keychain::get(service, kAccount, kc);
  if (!current || *current) return current;

  auto legacy = legacy_service(service);
  if (!legacy) return std::nullopt;
  auto earlier = keychain::get(*legacy, kLegacyAccount, kc);
  if (!earlier || !*earlier) return earlier;

  // The earlier item stays where it is: an older build may still need it.
  if (auto w = kc.write(service, kAccount, **earlier); !w) {
    detail::wipe(**earlier);
    return std::unexpected(detail::write_failed(service, w.error()));
  }
  vesk_base::log::info("migrated legacy Vesk store key",
                       {{"service", std::string(service)}, {"legacy", std::string(*legacy)}});
  return earlier;
}

Result<SqlKey> fail_rng(int err) {
  if (err <= 0) return std::unexpected(Error(error::Rng{"errno: did not return a positive value"}));
  return std::unexpected(Error(error::Rng{fmt::format("OS Error: {}", err)}));
}

}  // namespace

SqlKey::SqlKey(std::span<const std::uint8_t, 32> bytes) noexcept { std::copy(bytes.begin(), bytes.end(), bytes_.begin()); }

SqlKey::SqlKey(SqlKey&& other) noexcept : bytes_(other.bytes_) { other.wipe(); }

SqlKey& SqlKey::operator=(SqlKey&& other) noexcept {
  if (this != &other) {
    bytes_ = other.bytes_;
    other.wipe();
  }
  return *this;
}

SqlKey::~SqlKey() { wipe(); }

void SqlKey::wipe() noexcept { detail::wipe(bytes_); }

Result<std::optional<SqlKey>> SqlKey::fetch(std::string_view service, vesk_platform::keychain::Keychain& kc) {
  auto stored = VESK_TRY(fetch_stored(service, kc));
  if (!stored) return std::nullopt;
  std::vector<std::uint8_t>& bytes = *stored;
  detail::WipeOnExit wipe_copy(bytes);
  // A key of the wrong length is refused and left as it is for the user to inspect.
  if (bytes.size() != kKeyBytes) return std::unexpected(Error(error::MalformedKey{kKeyBytes, bytes.size()}));
  return SqlKey(std::span<const std::uint8_t, 32>(bytes.data(), kKeyBytes));
}

Result<SqlKey> SqlKey::fetch_or_create(std::string_view service, vesk_platform::keychain::Keychain& kc) {
  if (auto stored = VESK_TRY(fetch(service, kc))) return std::move(*stored);

  std::array<std::uint8_t, kKeyBytes> fresh{};
  errno = 0;
  if (::getentropy(fresh.data(), fresh.size()) != 0) return fail_rng(errno);
  SqlKey key(fresh);
  detail::wipe(fresh);
  // A key that could not be saved is discarded: the next call creates another.
  if (auto w = kc.write(service, kAccount, key.bytes()); !w) return std::unexpected(detail::write_failed(service, w.error()));
  vesk_base::log::info("generated a new store key and saved it to the keychain", {{"service", std::string(service)}});
  return key;
}

Result<SqlKey> SqlKey::fetch_or_create(std::string_view service) {
  auto system = vesk_platform::keychain::system_keychain();
  return fetch_or_create(service, *system);
}

}  // namespace vesk_store::key
