// Reading the target of a Forget by rule from its kind's text.

#include "vesk_store/redact/rule_scope.h"

#include "vesk_base/enum_table.h"

namespace vesk_store::redact {

namespace {

constexpr auto kKinds = vesk_base::enum_table<RuleScope::Kind>({
    {RuleScope::Kind::bundle_id, "bundle_id"},
    {RuleScope::Kind::url_host, "url_host"},
    {RuleScope::Kind::window_title_substr, "window_title_substr"},
});

}  // namespace

std::optional<RuleScope> RuleScope::parse(std::string_view kind, std::string_view value) {
  const auto k = kKinds.parse(kind);
  if (!k) return std::nullopt;
  return RuleScope{*k, std::string(value)};
}

}  // namespace vesk_store::redact
