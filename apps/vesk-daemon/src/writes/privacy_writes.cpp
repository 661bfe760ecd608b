// Privacy exclusion writes: adding and switching off the user's block rules of each kind, each
// change then taken into force by reloading the rules.
#include "vesk_daemon/writes/privacy_writes.h"

#include <string>

#include "vesk_base/unicode.h"
#include "vesk_daemon/daemon.h"
#include "vesk_store/blocklist/host.h"
#include "vesk_store/blocklist/title_rule.h"
#include "writes/failed_reply.h"
#include "writes/privacy/reload_rules.h"

namespace vesk_daemon::writes {
namespace {

// What one rule change answers when it fails, when its rule is not there, when the reload fails.
struct RuleTexts {
  std::string_view change_failed;
  std::string_view not_there;
  std::string_view reload_failed;
};

constexpr std::string_view kReloadFailed = "policy reload failed";

constexpr RuleTexts kAddApp{"could not add the rule", {}, "the rule was saved but could not be loaded"};
constexpr RuleTexts kRemoveApp{"could not remove the rule", "that user app exclusion does not exist",
                               "the rule was removed but policy reload failed"};
constexpr RuleTexts kAddWebsite{"could not add the website rule", {}, kReloadFailed};
constexpr RuleTexts kRemoveWebsite{"could not remove the website rule", "that user website exclusion does not exist",
                                   kReloadFailed};
constexpr RuleTexts kAddTitle{"could not add the window-title rule", {}, kReloadFailed};
constexpr RuleTexts kRemoveTitle{"could not remove the window-title rule",
                                 "that user window-title exclusion does not exist", kReloadFailed};

// After a stored change: the reload, then the success state.
Response reload_then(Daemon& daemon, std::int64_t now_ms, const RuleTexts& texts, std::string state) {
  if (auto reloaded = privacy::reload_rules(daemon, now_ms); !reloaded) {
    return failed(texts.reload_failed, reloaded.error());
  }
  return Response::ok(std::move(state));
}

Response added(Daemon& daemon, std::int64_t now_ms, vesk_store::Result<void> change, const RuleTexts& texts,
               std::string state) {
  if (!change) return failed(texts.change_failed, change.error());
  return reload_then(daemon, now_ms, texts, std::move(state));
}

// An unblock: only a switched-off rule is reloaded; a rule that was not on answers not_there.
Response removed(Daemon& daemon, std::int64_t now_ms, vesk_store::Result<bool> change, const RuleTexts& texts) {
  if (!change) return failed(texts.change_failed, change.error());
  if (!*change) return Response::error(std::string(texts.not_there));
  return reload_then(daemon, now_ms, texts, "removed");
}

// A block of a rule text that has a normal form: refused when there is none, else that form is
// stored and answered.
using AddRule = vesk_store::Result<void> (vesk_store::detail::BlocklistWrites::*)(std::string_view, std::int64_t);
Response block_normalized(Daemon& daemon, std::int64_t now_ms, std::optional<std::string> normalized,
                          std::string_view refusal, AddRule add, const RuleTexts& texts) {
  if (!normalized) return Response::error(std::string(refusal));
  auto change = (daemon.store.*add)(*normalized, now_ms);
  return added(daemon, now_ms, std::move(change), texts, std::move(*normalized));
}

}  // namespace

Response run(Daemon& daemon, write_ops::BlockApp op, std::int64_t now_ms) {
  if (vesk_base::unicode::trim(op.bundle_id).empty()) {
    return Response::error("an app with no bundle identifier cannot be blocked by identity");
  }
  // The identifier is stored and answered as sent; the name only labels the answer.
  auto change = daemon.store.add_user_block(op.bundle_id, now_ms);
  return added(daemon, now_ms, std::move(change), kAddApp, op.app_name ? std::move(*op.app_name) : op.bundle_id);
}

Response run(Daemon& daemon, write_ops::UnblockApp op, std::int64_t now_ms) {
  return removed(daemon, now_ms, daemon.store.remove_user_block(op.rule_id), kRemoveApp);
}

Response run(Daemon& daemon, write_ops::BlockWebsite op, std::int64_t now_ms) {
  return block_normalized(daemon, now_ms, vesk_store::blocklist::normalize_url_host(op.host),
                          "enter a valid hostname, such as example.com",
                          &vesk_store::detail::BlocklistWrites::add_user_website_block, kAddWebsite);
}

Response run(Daemon& daemon, write_ops::UnblockWebsite op, std::int64_t now_ms) {
  return removed(daemon, now_ms, daemon.store.remove_user_website_block(op.rule_id), kRemoveWebsite);
}

Response run(Daemon& daemon, write_ops::BlockWindowTitle op, std::int64_t now_ms) {
  return block_normalized(daemon, now_ms, vesk_store::blocklist::normalize_window_title_rule(op.phrase),
                          "enter a window-title phrase between 1 and 200 characters",
                          &vesk_store::detail::BlocklistWrites::add_user_window_title_block, kAddTitle);
}

Response run(Daemon& daemon, write_ops::UnblockWindowTitle op, std::int64_t now_ms) {
  return removed(daemon, now_ms, daemon.store.remove_user_window_title_block(op.rule_id), kRemoveTitle);
}

}  // namespace vesk_daemon::writes
