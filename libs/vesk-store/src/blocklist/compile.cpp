// Building a Blocklist: the rules in loading order and the flags that let decide skip work.

#include <utility>

#include "vesk_store/blocklist/blocklist.h"

namespace vesk_store::blocklist {

Blocklist::Blocklist(std::vector<Rule> rules) : rules_(std::move(rules)) {
  for (const Rule& rule : rules_) {
    switch (rule.kind) {
      case RuleKind::bundle_id:
        break;
      case RuleKind::app_name_substr:
        has_app_name_rules_ = true;
        blocks_app_name_ = blocks_app_name_ || !rule.allow;
        break;
      case RuleKind::window_title_substr:
        has_title_rules_ = true;
        blocks_title_ = blocks_title_ || !rule.allow;
        break;
      case RuleKind::url_host:
        has_url_rules_ = true;
        blocks_url_ = blocks_url_ || !rule.allow;
        break;
    }
  }
}

}  // namespace vesk_store::blocklist
