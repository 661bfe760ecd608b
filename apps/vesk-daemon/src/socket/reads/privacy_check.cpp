// The privacy rules asked about a stored frame's provenance.
#include "socket/reads/privacy_check.h"

#include "vesk_store/archive/skip_reason.h"
#include "vesk_store/blocklist/provenance_subject.h"

namespace vesk_daemon::socket::reads {

bool provenance_allowed(const vesk_store::blocklist::Blocklist& rules, const vesk_types::Provenance& provenance) {
  return rules.decide(vesk_store::blocklist::provenance_subject(provenance)) == vesk_store::archive::skip_allowed;
}

}  // namespace vesk_daemon::socket::reads
