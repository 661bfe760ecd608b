#pragma once
// The store errors made from keychain failures. The failure texts come from the keychain backend and
// never hold item data.

#include <string_view>

#include "vesk_platform/keychain.h"
#include "vesk_store/error.h"

namespace vesk_store::key::detail {

// A failed write of a created or copied item: "{service}: {system text}".
Error write_failed(std::string_view service, const vesk_platform::keychain::Failure& failure);

// A failed read: asleep statuses give KeychainAsleep, anything else the refusal text.
Error read_failed(std::string_view service, const vesk_platform::keychain::Failure& failure);

}  // namespace vesk_store::key::detail
