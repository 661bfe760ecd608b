// The one rule by which a claim text is made safe before it is stored as feedback.
#pragma once

#include <string>
#include <string_view>

namespace vesk_daemon {

// The text with every credential-shaped string replaced by its numbered placeholder; what was
// replaced is dropped, never stored.
std::string redact_claim_for_storage(std::string_view claim_text);

}  // namespace vesk_daemon
