// The generic texts of keychain statuses.
#include <fmt/format.h>

#include "vesk_platform/keychain.h"

namespace vesk_platform::keychain {

// Maps each known status to a fixed sentence, used as the message when a failure has no more
// specific text. An unknown code falls through to a sentence with its number, e.g. -2 gives
// "Secret store status -2.".
std::string status_text(std::int32_t code) {
  switch (code) {
    case status::item_not_found: return "The specified item could not be found in the secret store.";
    case status::interaction_not_allowed: return "User interaction is not allowed: the secret store is locked.";
    case status::in_dark_wake: return "The operation could not complete because the system is asleep.";
    case status::authorization_interaction_not_allowed: return "Authorization interaction is not allowed.";
    case status::authorization_internal: return "An internal authorization error occurred.";
    case status::not_available: return "No secret store is available.";
    case status::auth_failed: return "The secret store refused the request.";
    case status::io: return "An input/output error occurred in the secret store.";
    case status::param: return "The secret store cannot hold this service or account.";
    default: return fmt::format("Secret store status {}.", code);
  }
}

}  // namespace vesk_platform::keychain
