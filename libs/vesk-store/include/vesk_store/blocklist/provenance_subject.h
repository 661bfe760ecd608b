// A stored frame's provenance as the subject the privacy rules judge.
#pragma once

#include "vesk_store/blocklist/subject.h"
#include "vesk_types/provenance.h"

namespace vesk_store::blocklist {

// Borrows the provenance's texts: it must outlive the subject. Nothing is known of a secure field
// or private browsing for a stored frame.
inline Subject provenance_subject(const vesk_types::Provenance& provenance) {
  Subject subject;
  if (provenance.app_bundle_id) subject.bundle_id = *provenance.app_bundle_id;
  if (provenance.app_name) subject.app_name = *provenance.app_name;
  if (provenance.window_title) subject.window_title = *provenance.window_title;
  if (provenance.document_url) subject.url = *provenance.document_url;
  return subject;
}

}  // namespace vesk_store::blocklist
