// Provider credentials: the main database first; the keychain only with a short wait, and what it
// gives is moved into the database so that the keychain is never asked for it again.
#include "vesk_daemon/credentials.h"

#include <fmt/format.h>

#include <cassert>
#include <memory>
#include <system_error>
#include <thread>

#include "vesk_base/channel.h"
#include "vesk_daemon/clock.h"
#include "vesk_platform/keychain.h"
#include "vesk_store/key.h"
#include "vesk_store/store.h"

namespace vesk_daemon {
namespace {

// Stores what the keychain gave, then deletes it there; only a writer can.
void move_into_store(vesk_store::Store& writer, std::string_view service, const std::string& credential,
                     vesk_platform::keychain::Keychain& keychain, const KeychainAccess& access) {
  if (!writer.set_provider_credential(service, credential, now_ms())) return;  // the item stays
  // Gone already, or refused: either way the database answers from now on.
  (void)vesk_store::key::credential::remove(service, keychain);
  access.say(fmt::format("{}: moved into the encrypted store \u2014 the keychain will not ask about this one again",
                         service));
}

CredentialLookup lookup(vesk_store::StoreReader& reader, vesk_store::Store* writer, std::string_view service,
                        const KeychainAccess& access) {
  // A read error counts as not stored.
  if (auto stored = reader.provider_credential(service))
    return CredentialLookup::found(std::move(*stored), CredentialLookup::From::store);

  std::shared_ptr<vesk_platform::keychain::Keychain> keychain =
      access.keychain ? access.keychain : vesk_platform::keychain::system_keychain();
  auto [tx, rx] = vesk_base::channel::unbounded<std::optional<std::string>>();
  // The lookup may hang on a prompt nobody answers: it runs apart and a late answer is dropped
  // with the channel. It owns its copies of the name and the keychain and touches no store.
  try {
    std::thread([service = std::string(service), keychain, tx = std::move(tx)]() mutable {
      auto got = vesk_store::key::credential::get(service, *keychain);
      (void)tx.send(got ? std::move(*got) : std::nullopt);
    }).detach();
  } catch (const std::system_error&) {
    // No thread to ask with: the keychain is as good as silent for this run.
    return CredentialLookup::unanswered();
  }

  auto answer = rx.recv_timeout(access.credential_wait);
  if (!answer) {
    access.say(fmt::format(
        "{}: the keychain did not answer within {}s \u2014 it is almost certainly waiting for you to unlock it or "
        "authorize this program in a prompt. This tier is OFF until then; everything else runs. Answer the prompt "
        "and restart, or run `veskd doctor` to see the state.",
        service, std::chrono::duration_cast<std::chrono::seconds>(access.credential_wait).count()));
    return CredentialLookup::unanswered();
  }
  if (!*answer) return CredentialLookup::absent();
  if (writer != nullptr) move_into_store(*writer, service, **answer, *keychain, access);
  return CredentialLookup::found(std::move(**answer), CredentialLookup::From::keychain);
}

}  // namespace

CredentialLookup::CredentialLookup(Kind kind, std::string credential, From from)
    : kind_(kind), credential_(std::move(credential)), from_(from) {}

CredentialLookup CredentialLookup::found(std::string credential, From from) {
  // Both homes hand out trimmed, non-blank credentials only.
  assert(!credential.empty());
  return CredentialLookup(Kind::found, std::move(credential), from);
}
CredentialLookup CredentialLookup::absent() { return CredentialLookup(Kind::absent, {}, From::store); }
CredentialLookup CredentialLookup::unanswered() { return CredentialLookup(Kind::unanswered, {}, From::store); }

std::optional<std::string> CredentialLookup::credential() const {
  if (kind_ != Kind::found) return std::nullopt;
  return credential_;
}

CredentialLookup credential_within(vesk_store::Store& store, std::string_view service, const KeychainAccess& access) {
  return lookup(store, &store, service, access);
}

CredentialLookup credential_within(vesk_store::StoreReader& store, std::string_view service,
                                   const KeychainAccess& access) {
  return lookup(store, nullptr, service, access);
}

}  // namespace vesk_daemon
