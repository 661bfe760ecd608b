#include "vesk_store/redact/rule_scope.h"

namespace vesk_store::redact {

std::optional<RuleScope> RuleScope::parse(std::string_view kind, std::string_view value) {
  Kind k;
  if (kind == "bundle_id") {
    k = Kind::bundle_id;
  } else if (kind == "url_host") {
    k = Kind::url_host;
  } else if (kind == "window_title_substr") {
    k = Kind::window_title_substr;
  } else {
    return std::nullopt;
  }
  return RuleScope{k, std::string(value)};
}

}  // namespace vesk_store::redact
