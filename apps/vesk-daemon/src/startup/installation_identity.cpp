// The installation identity: a device credential made once and kept in the main database.
#include "startup/installation_identity.h"

#include <sys/random.h>

#include <array>
#include <cstddef>

#include "vesk_answer/hosted/config.h"
#include "vesk_answer/hosted/credential.h"
#include "vesk_base/try.h"
#include "vesk_daemon/answerer.h"
#include "vesk_store/config.h"

namespace vesk_daemon {

Result<std::string> new_installation_identity() {
  std::array<unsigned char, 32> bytes{};
  if (::getentropy(bytes.data(), bytes.size()) != 0) return std::unexpected(Error("could not generate installation identity"));
  static constexpr char kHex[] = "0123456789abcdef";
  std::string identity(vesk_answer::hosted::kDevicePrefix);
  for (unsigned char byte : bytes) {
    identity += kHex[byte >> 4];
    identity += kHex[byte & 0x0f];
  }
  return identity;
}

Result<void> ensure_installation_identity(vesk_store::Store& store, std::int64_t start_ms) {
  if (answer_config().url != kBuiltInAnswerEndpoint) return {};
  // The stored value itself, as written: a read error must stop here rather than mint a second
  // identity over one that could not be read.
  if (VESK_TRY(store.stored_provider_credential(vesk_store::config::service::kServiceAccess))) return {};
  const std::string identity = VESK_TRY(new_installation_identity());
  VESK_TRY(store.set_provider_credential(vesk_store::config::service::kServiceAccess, identity, start_ms));
  return {};
}

}  // namespace vesk_daemon
