// The decision on a capture subject: the order of the checks, failing closed on unreadable inputs,
// allow rules overriding block rules, and the reason named by the first matching block rule.

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "vesk_base/unicode.h"
#include "skip_codes.h"
#include "vesk_store/blocklist.h"

namespace {

using vesk_store::archive::SkipReason;
using vesk_store::blocklist::Blocklist;
using vesk_store::blocklist::Rule;
using vesk_store::blocklist::RuleKind;
using vesk_store::blocklist::Subject;

using vesk_store::testing::code;
using vesk_store::testing::kAllowed;

// Builds a user block rule, with builtin false. The pattern goes in exactly as passed and is not
// lowercased here, so the cases below write their block patterns in lowercase.
Rule block(RuleKind kind, std::string pattern) {
  return Rule{.pattern = std::move(pattern), .allow = false, .builtin = false, .kind = kind};
}
// The allow counterpart of block(). When an allow rule matches, decide() returns kAllowed even if
// block rules earlier or later in the list also match.
Rule allow(RuleKind kind, std::string pattern) {
  return Rule{.pattern = std::move(pattern), .allow = true, .builtin = false, .kind = kind};
}

// The built-ins as loading gives them (patterns lowercased), then a few rules the user added.
Blocklist seeded_with_user_rules() {
  // Rule order matters, because the first matching block rule names the skip reason. The built-in
  // ids come first, then the built-in phrases, then the user's rules.
  std::vector<Rule> rules;
  // Ids are lowercased with to_lower, the same folding the load test expects from load_blocklist.
  // Title phrases are copied unchanged, which that test also expects.
  for (auto id : vesk_store::blocklist::builtin_bundle_ids) {
    rules.push_back(Rule{
        .pattern = vesk_base::unicode::to_lower(id), .allow = false, .builtin = true, .kind = RuleKind::bundle_id});
  }
  for (auto phrase : vesk_store::blocklist::builtin_title_phrases) {
    rules.push_back(
        Rule{.pattern = std::string(phrase), .allow = false, .builtin = true, .kind = RuleKind::window_title_substr});
  }
  rules.push_back(block(RuleKind::url_host, "example.com"));
  rules.push_back(block(RuleKind::app_name_substr, "keeper"));
  // A non-ASCII pattern, used to show that titles get full Unicode lowercasing before the
  // substring test and not ASCII-only folding.
  rules.push_back(block(RuleKind::window_title_substr, "überweisung"));
  // An allow rule on a title. Secure fields, private browsing and a missing bundle id still win
  // over it.
  rules.push_back(allow(RuleKind::window_title_substr, "password policy draft"));
  rules.push_back(allow(RuleKind::url_host, "docs.example.com"));
  return Blocklist(std::move(rules));
}

// One table row. The what label is streamed on failure, and expected is decide()'s byte result,
// either kAllowed or code(reason).
struct Case {
  const char* what;
  Subject subject;
  std::uint8_t expected;
};

// Each vector goes into Subject::unavailable to mark the input of that kind as unreadable. kNoApp
// names bundle_id, so it means the app could not be identified.
const std::vector<RuleKind> kNoApp = {RuleKind::bundle_id};
const std::vector<RuleKind> kNoTitle = {RuleKind::window_title_substr};
const std::vector<RuleKind> kNoUrl = {RuleKind::url_host};
const std::vector<RuleKind> kNoAppName = {RuleKind::app_name_substr};

// The table walks the checks in their precedence: secure field, then private browsing, then
// unreadable inputs, then rule matching with allow rules first. Against this list a Subject with
// all fields empty is allowed.
TEST(BlocklistDecide, FollowsTheOrderOfChecks) {
  const Blocklist list = seeded_with_user_rules();
  const Case cases[] = {
      {"nothing known", {}, kAllowed},
      {"an ordinary window",
       {.bundle_id = "com.apple.Safari",
        .app_name = "Safari",
        .window_title = "Release notes",
        .url = "https://vesk.dev/"},
       kAllowed},

      // Secure field and private browsing come first; no allow rule overrides them.
      {"secure field beats an allow rule",
       {.window_title = "Password policy draft", .secure_field = true},
       code(SkipReason::secure_field)},
      {"secure field before private browsing",
       {.secure_field = true, .private_browsing = true},
       code(SkipReason::secure_field)},
      {"private browsing beats an allow rule",
       {.url = "https://docs.example.com/", .private_browsing = true},
       code(SkipReason::private_browsing)},
      {"private browsing before an unidentified app",
       {.unavailable = kNoApp, .private_browsing = true},
       code(SkipReason::private_browsing)},

      // Unreadable inputs fail closed where a block rule would test them.
      {"unidentified app", {.unavailable = kNoApp}, code(SkipReason::policy_unavailable)},
      {"unidentified app with an allowed title",
       {.window_title = "password policy draft", .unavailable = kNoApp},
       code(SkipReason::policy_unavailable)},
      {"unreadable title",
       {.bundle_id = "org.gnome.Terminal", .unavailable = kNoTitle},
       code(SkipReason::policy_unavailable)},
      {"unreadable url", {.unavailable = kNoUrl}, code(SkipReason::policy_unavailable)},
      {"unreadable app name", {.unavailable = kNoAppName}, code(SkipReason::policy_unavailable)},

      // Bundle identifiers: ASCII case ignored, whole identifier only.
      {"built-in id in capitals", {.bundle_id = "COM.APPLE.PASSWORDS"}, code(SkipReason::blocklist_app)},
      {"built-in id as seeded", {.bundle_id = "com.apple.Passwords"}, code(SkipReason::blocklist_app)},
      {"built-in id with a further component", {.bundle_id = "com.apple.Passwords.helper"}, kAllowed},
      {"prefix of a built-in id", {.bundle_id = "com.apple.Password"}, kAllowed},

      // Application names and titles are lowercased (fully) before the substring test.
      {"app name fragment", {.app_name = "Keeper Password Manager"}, code(SkipReason::blocklist_app)},
      {"title with a capital P", {.window_title = "Change Password - Settings"}, code(SkipReason::blocklist_title)},
      {"title needing Unicode lowercasing",
       {.window_title = "ÜBERWEISUNG an die Bank"},
       code(SkipReason::blocklist_title)},
      {"app name is not a title", {.app_name = "Password Helper"}, kAllowed},

      // Hosts: the host and its subdomains, however the URL is written.
      {"host with port and path", {.url = "http://Example.COM:8080/login?x=1"}, code(SkipReason::blocklist_url)},
      {"subdomain", {.url = "https://mail.example.com/inbox"}, code(SkipReason::blocklist_url)},
      {"mailto link", {.url = "mailto:me@example.com"}, code(SkipReason::blocklist_url)},
      {"look-alike host", {.url = "https://notexample.com/"}, kAllowed},
      {"host only in the path", {.url = "https://vesk.dev/example.com"}, kAllowed},

      // An allow rule that matches wins at once, over earlier and later block rules.
      {"allowed subdomain of a blocked host", {.url = "https://docs.example.com/a"}, kAllowed},
      {"deeper subdomain of the allowed host", {.url = "https://x.docs.example.com/"}, kAllowed},
      {"blocked bundle id, allowed title",
       {.bundle_id = "com.1password.1password", .window_title = "My PASSWORD POLICY DRAFT"},
       kAllowed},

      // Several block rules: the first in rule order names the reason.
      {"built-in title rule precedes the user's app rule",
       {.app_name = "Keeper", .window_title = "vault password"},
       code(SkipReason::blocklist_title)},
      {"built-in id precedes the user's url rule",
       {.bundle_id = "com.bitwarden.desktop", .url = "https://example.com"},
       code(SkipReason::blocklist_app)},
      {"title rule precedes the url rule",
       {.window_title = "API key", .url = "https://example.com"},
       code(SkipReason::blocklist_title)},
  };
  // EXPECT rather than ASSERT, so that every case runs. Each failure is tagged with its what
  // label.
  for (const Case& c : cases) EXPECT_EQ(list.decide(c.subject), c.expected) << c.what;
}

// Only a missing bundle id fails closed unconditionally, even with no rules at all. Unreadable
// title, URL or app name matter only when some block rule of that kind exists.
TEST(BlocklistDecide, UnreadableInputsOnlyFailClosedWhereABlockRuleWouldTestThem) {
  const Blocklist empty;
  EXPECT_EQ(empty.decide({.unavailable = kNoTitle}), kAllowed);
  EXPECT_EQ(empty.decide({.unavailable = kNoUrl}), kAllowed);
  EXPECT_EQ(empty.decide({.unavailable = kNoAppName}), kAllowed);
  EXPECT_EQ(empty.decide({.unavailable = kNoApp}), code(SkipReason::policy_unavailable));

  // Allow rules of a kind do not make its input necessary.
  const Blocklist allows_only({allow(RuleKind::window_title_substr, "x"), allow(RuleKind::url_host, "a.b"),
                               allow(RuleKind::app_name_substr, "y"), block(RuleKind::bundle_id, "com.b")});
  // This list holds allow rules for title, url and app name, but its only block rule is a bundle
  // id rule. So none of these three inputs is needed, and each result is kAllowed.
  EXPECT_EQ(allows_only.decide({.unavailable = kNoTitle}), kAllowed);
  EXPECT_EQ(allows_only.decide({.unavailable = kNoUrl}), kAllowed);
  EXPECT_EQ(allows_only.decide({.unavailable = kNoAppName}), kAllowed);

  // A block rule of the kind is enough, even when the rest of the subject matches nothing.
  const Blocklist title_block({block(RuleKind::window_title_substr, "secret")});
  // The title text is present, but naming the kind in unavailable still counts as unreadable, so
  // the existing title block yields policy_unavailable.
  EXPECT_EQ(title_block.decide({.window_title = "harmless", .unavailable = kNoTitle}),
            code(SkipReason::policy_unavailable));
  // With no URL block rule, an unreadable URL does not matter.
  EXPECT_EQ(title_block.decide({.unavailable = kNoUrl}), kAllowed);
}

// Every field of this subject matches some rule, so only the rule order decides which reason comes
// back.
TEST(BlocklistDecide, ReasonFollowsTheFirstMatchingBlockRuleInOrder) {
  const Subject subject{.bundle_id = "com.x", .app_name = "X App", .window_title = "t", .url = "https://x.org"};
  // The url rule is listed before the bundle id rule, so the reason is blocklist_url even though
  // both rules match.
  const Blocklist url_first({block(RuleKind::url_host, "x.org"), block(RuleKind::bundle_id, "com.x")});
  EXPECT_EQ(url_first.decide(subject), code(SkipReason::blocklist_url));
  // An app name substring rule reports blocklist_app, the same reason as a bundle id rule.
  const Blocklist app_name_first({block(RuleKind::app_name_substr, "x app"), block(RuleKind::url_host, "x.org")});
  EXPECT_EQ(app_name_first.decide(subject), code(SkipReason::blocklist_app));
  // An allow rule after the blocks still wins.
  const Blocklist allow_last(
      {block(RuleKind::url_host, "x.org"), block(RuleKind::bundle_id, "com.x"), allow(RuleKind::bundle_id, "COM.X")});
  // The allow pattern is in capitals, yet it still matches bundle id "com.x" and overrides both
  // block rules listed before it.
  EXPECT_EQ(allow_last.decide(subject), kAllowed);
}

// has_*_rules is true for any rule of that kind. blocks_* is true only when at least one of those
// rules is a block rule.
TEST(BlocklistCompile, FlagsAndFoldingFollowTheKindsPresent) {
  const Blocklist bundles_only({block(RuleKind::bundle_id, "com.x")});
  EXPECT_FALSE(bundles_only.has_app_name_rules() || bundles_only.has_title_rules() || bundles_only.has_url_rules());
  EXPECT_FALSE(bundles_only.blocks_app_name() || bundles_only.blocks_title() || bundles_only.blocks_url());
  const Subject subject{.app_name = "Mail", .window_title = "Inbox", .url = "https://Mail.Example/inbox"};
  // Nothing is folded for kinds no rule tests.
  const auto nothing = bundles_only.fold(subject);
  // With no app name, title or url rules, fold leaves every field empty and does no lowercasing or
  // host parsing.
  EXPECT_FALSE(nothing.app_name || nothing.window_title || nothing.host);

  const Blocklist mixed({allow(RuleKind::app_name_substr, "a"), block(RuleKind::window_title_substr, "b"),
                         allow(RuleKind::url_host, "c.d")});
  // Allow rules alone are enough to set the has_* flags.
  EXPECT_TRUE(mixed.has_app_name_rules() && mixed.has_title_rules() && mixed.has_url_rules());
  EXPECT_FALSE(mixed.blocks_app_name());
  EXPECT_TRUE(mixed.blocks_title());
  EXPECT_FALSE(mixed.blocks_url());
  const auto folded = mixed.fold(subject);
  EXPECT_EQ(folded.app_name, "mail");
  EXPECT_EQ(folded.window_title, "inbox");
  EXPECT_EQ(folded.host, "mail.example");
  // Absent inputs stay absent.
  const auto absent = mixed.fold({});
  // An empty Subject folds to empty fields rather than to empty strings.
  EXPECT_FALSE(absent.app_name || absent.window_title || absent.host);
}

}  // namespace
