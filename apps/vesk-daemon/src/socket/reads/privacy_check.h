// Whether the privacy rules of this moment let a stored frame's provenance be shown.
#pragma once

#include "vesk_store/blocklist/blocklist.h"
#include "vesk_types/provenance.h"

namespace vesk_daemon::socket::reads {

// True when no rule covers the provenance; nothing is known of a secure field or private browsing.
bool provenance_allowed(const vesk_store::blocklist::Blocklist& rules, const vesk_types::Provenance& provenance);

}  // namespace vesk_daemon::socket::reads
