// Claim texts made safe for storage.
#include "vesk_daemon/claim_redaction.h"

#include "vesk_answer/redact.h"

namespace vesk_daemon {

std::string redact_claim_for_storage(std::string_view claim_text) {
  return vesk_answer::redact::redact(claim_text).text;
}

}  // namespace vesk_daemon
