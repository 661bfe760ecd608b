/*
 * Turns keychain failures into store errors. A write failure carries the service name and the
 * backend's message. A read failure becomes KeychainAsleep when the platform calls its status
 * asleep; otherwise it becomes a long refusal text about access prompts.
 */
#include "key/keychain_errors.h"

#include <fmt/format.h>

namespace vesk_store::key::detail {

Error write_failed(std::string_view service, const vesk_platform::keychain::Failure& failure) {
  return error::Keychain{fmt::format("{}: {}", service, failure.message)};
}

Error read_failed(std::string_view service, const vesk_platform::keychain::Failure& failure) {
  // The asleep check comes first, so those failures keep their raw status code.
  if (vesk_platform::keychain::is_asleep(failure.status))
    return error::KeychainAsleep{failure.status, failure.message};
  return error::Keychain{fmt::format(
      "{}: the secret store refused this process access to the key ({}, code {}).\n"
      "A Keychain item's ACL names the exact binary that created it, so rebuilding the daemon asks again "
      "\u2014 signing does not prevent this.\n"
      "Click \"Always Allow\" on the prompt if one is showing.\n"
      "Your database and its key are untouched.",
      service, failure.message, failure.status)};
}

}  // namespace vesk_store::key::detail
