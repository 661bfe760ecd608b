// Reading the scope of a rule or application forget.
#include "writes/forget/forget_scopes.h"

#include <fmt/format.h>

#include "vesk_base/unicode.h"

namespace vesk_daemon::writes::forget {

using vesk_store::redact::RuleScope;

std::expected<RuleScope, std::string> rule_scope(std::string_view kind, std::string_view value) {
  auto scope = RuleScope::parse(kind, vesk_base::unicode::trim(value));
  if (!scope) return std::unexpected(fmt::format("{} is not a rule kind that can be forgotten", kind));
  if (scope->value.empty()) return std::unexpected(std::string("an empty rule matches nothing and would forget nothing"));
  return std::move(*scope);
}

std::expected<RuleScope, std::string> app_scope(std::string_view bundle_id) {
  if (vesk_base::unicode::trim(bundle_id).empty()) {
    return std::unexpected(std::string("an app with no bundle identifier cannot be forgotten"));
  }
  return RuleScope{.kind = RuleScope::Kind::bundle_id, .value = std::string(bundle_id)};
}

}  // namespace vesk_daemon::writes::forget
