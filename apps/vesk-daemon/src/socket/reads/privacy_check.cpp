// The privacy rules asked about a stored frame's provenance.
#include "socket/reads/privacy_check.h"

#include "vesk_store/archive/skip_reason.h"

namespace vesk_daemon::socket::reads {

bool provenance_allowed(const vesk_store::blocklist::Blocklist& rules, const vesk_types::Provenance& provenance) {
  vesk_store::blocklist::Subject subject;
  if (provenance.app_bundle_id) subject.bundle_id = *provenance.app_bundle_id;
  if (provenance.app_name) subject.app_name = *provenance.app_name;
  if (provenance.window_title) subject.window_title = *provenance.window_title;
  if (provenance.document_url) subject.url = *provenance.document_url;
  return rules.decide(subject) == vesk_store::archive::skip_allowed;
}

}  // namespace vesk_daemon::socket::reads
