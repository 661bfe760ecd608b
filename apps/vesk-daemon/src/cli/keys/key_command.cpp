// Credential entry: one key read unseen, checked, stored through the daemon or directly, and any
// keychain copy of an earlier version removed.
#include <fmt/format.h>

#include <array>
#include <utility>

#include "cli/keys/silent_line.h"
#include "vesk_answer/hosted/credential.h"
#include "vesk_base/try.h"
#include "vesk_base/unicode.h"
#include "vesk_daemon/cli/key_commands.h"
#include "vesk_daemon/cli/write_through.h"
#include "vesk_daemon/clock.h"
#include "vesk_store/key.h"
#include "vesk_store/store.h"

namespace vesk_daemon::cli::commands {
namespace {

// Maps each full service name to the short name the request carries. handle_key_command fails on a
// service missing from this list.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kProtocolNames = {{
    {"vesk.service.access", "vesk"},
    {"vesk.embed.provider", "embed"},
    {"vesk.answer.provider", "answer"},
    {"vesk.relate.provider", "relate"},
}};

std::optional<std::string_view> protocol_name(std::string_view service) {
  for (const auto& [full, short_name] : kProtocolNames)
    if (full == service) return short_name;
  return std::nullopt;
}

}  // namespace

// The store key is fetched or created before the prompt, and the pasted line is checked for UTF-8
// before it is trimmed.
Result<void> handle_key_command(std::string_view service, std::string_view label) {
  const auto key = VESK_TRY(vesk_store::key::SqlKey::fetch_or_create("vesk.store.user"));
  auto line = read_silent_line(fmt::format("\nPaste the {} API key, then press return. It will not be shown.\n", label));
  if (!line) return std::unexpected(Error(std::move(line.error())));
  if (!vesk_base::unicode::is_valid_utf8(*line)) return std::unexpected(Error("standard input is not valid UTF-8"));
  const std::string secret(vesk_base::unicode::trim(*line));
  // Only the access service needs a device credential. This check runs before the empty check, so
  // an empty paste for that service reports an invalid credential.
  if (service == "vesk.service.access" && !vesk_answer::hosted::is_device_credential(secret)) {
    return std::unexpected(Error("invalid Vesk-issued device credential"));
  }
  if (secret.empty()) return std::unexpected(Error("no key given; nothing was stored"));
  const auto short_name = protocol_name(service);
  if (!short_name) return std::unexpected(Error(fmt::format("no protocol name for {}", service)));

  vesk_server::proto::Request::SetProviderCredential request;
  request.service = std::string(*short_name);
  request.secret = secret;
  // The request carries the short name. The fallback opens the default store with the key fetched
  // above and saves the secret under the full service name.
  VESK_TRY(write_secret_through_or_directly(request, [&]() -> Result<void> {
    auto store = VESK_TRY(vesk_store::Store::open_default(key, now_ms()));
    VESK_TRY(store.set_provider_credential(service, secret, now_ms()));
    return {};
  }));
  // The keychain copy an earlier version kept is no longer needed; a failure leaves it be.
  (void)vesk_store::key::credential::remove(service);
  // Reports the length in Unicode scalars, never the secret itself.
  fmt::print("stored {} characters in the encrypted store ({})\n", vesk_base::unicode::count_scalars(secret), service);
  fmt::print("{} will pick it up on its next pass — no restart needed\n", label);
  return {};
}

}  // namespace vesk_daemon::cli::commands
