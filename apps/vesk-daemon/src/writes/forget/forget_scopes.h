// The scope of a rule or application forget, read from the request; the preview and the forget
// itself refuse the same inputs with the same texts.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "vesk_store/redact/rule_scope.h"

namespace vesk_daemon::writes::forget {

// A rule kind and value (trimmed); refused when the kind is unknown or the value empty.
std::expected<vesk_store::redact::RuleScope, std::string> rule_scope(std::string_view kind, std::string_view value);

// An application's frames, matched on the identifier as sent, blanks and all; refused when blank.
std::expected<vesk_store::redact::RuleScope, std::string> app_scope(std::string_view bundle_id);

}  // namespace vesk_daemon::writes::forget
