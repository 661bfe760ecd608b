// The exclusion tests over a snapshot of the privacy rules.

#include <array>
#include <utility>

#include "vesk_capture/exclusion.h"

namespace vesk_capture::exclusion {

using vesk_store::blocklist::Blocklist;
using vesk_store::blocklist::RuleKind;
using vesk_store::blocklist::Subject;

namespace {
// No snapshot yet means no rules, not a test that cannot answer.
std::shared_ptr<const Blocklist> or_empty(std::shared_ptr<const Blocklist> rules) {
  return rules ? std::move(rules) : std::make_shared<const Blocklist>();
}
}  // namespace

BundleTest bundle_test(std::shared_ptr<const Blocklist> rules) {
  rules = or_empty(std::move(rules));
  return [rules = std::move(rules)](std::optional<std::string_view> bundle_id) {
    Subject subject;
    subject.bundle_id = bundle_id;
    return rules->decide(subject) != vesk_store::archive::skip_allowed;
  };
}

WindowTest window_test(std::shared_ptr<const Blocklist> rules) {
  rules = or_empty(std::move(rules));
  return [rules = std::move(rules)](const windows::WindowInfo& window) {
    return decide_window(*rules, window, std::nullopt) != vesk_store::archive::skip_allowed;
  };
}

std::uint8_t decide_window(const Blocklist& rules, const windows::WindowInfo& window,
                           std::optional<std::string_view> url) {
  std::array<RuleKind, 2> unreadable{};
  std::size_t count = 0;
  for (const windows::Unavailable kind : window.unavailable) {
    if (count == unreadable.size()) break;
    unreadable[count++] = kind == windows::Unavailable::Title ? RuleKind::window_title_substr : RuleKind::bundle_id;
  }
  Subject subject;
  if (window.bundle_id) subject.bundle_id = *window.bundle_id;
  if (window.owner_name) subject.app_name = *window.owner_name;
  if (window.title) subject.window_title = *window.title;
  subject.url = url;
  subject.unavailable = std::span<const RuleKind>(unreadable.data(), count);
  return rules.decide(subject);
}

}  // namespace vesk_capture::exclusion
