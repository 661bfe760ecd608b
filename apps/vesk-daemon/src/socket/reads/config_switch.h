// A hosted tier's or feature's on/off switch as stored in the configuration table.
#pragma once

#include <string_view>

#include "vesk_store/store.h"

namespace vesk_daemon::socket::reads {

// Off only when the key holds exactly "false"; on when it is absent, holds anything else, or
// cannot be read. Reads the switch alone: no credential is looked at.
bool switched_on(vesk_store::StoreReader& store, std::string_view key);

}  // namespace vesk_daemon::socket::reads
