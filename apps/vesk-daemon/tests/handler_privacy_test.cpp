// The user's privacy exclusions written through the daemon, over the socket with a trusted
// client: the replies and texts of blocking and unblocking, what is stored, and the reload that
// installs the rules before the agent context is rebuilt under them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "handler_fixture.h"
#include "vesk_store/blocklist/host.h"
#include "vesk_store/blocklist/rule.h"
#include "writes_seed.h"

namespace vesk_daemon::testing {
namespace {

// Uses follow-up steps that count context builds and record under which rules each build ran,
// shared with the test through `seen_`.
class PrivacyWritesTest : public HandlerTest {
 protected:
  std::unique_ptr<LoopSteps> make_steps() override {
    // The watched app is the same bundle the tests block, so a build can report whether it
    // excluded that app.
    seen_->watched_app = "com.example.chat";
    return std::make_unique<FollowUpSteps>(seen_);
  }

  // The installed snapshot.
  BlocklistSnapshot installed() {
    // Reads the blocklist snapshot currently installed in the shared state. A failed read is
    // recorded and returns null.
    auto rules = rules_within(*shared_);
    EXPECT_TRUE(rules);
    return rules ? *rules : nullptr;
  }

  // Lists the patterns stored for one kind of user rule. Any kind other than bundle id or URL host
  // reads the window-title rules.
  std::vector<std::string> user_patterns(vesk_store::blocklist::RuleKind kind) {
    auto store = reader();
    auto rules = kind == vesk_store::blocklist::RuleKind::bundle_id ? store.user_app_blocks()
                 : kind == vesk_store::blocklist::RuleKind::url_host ? store.user_website_blocks()
                                                                     : store.user_window_title_blocks();
    EXPECT_TRUE(rules);
    std::vector<std::string> patterns;
    // All three store reads yield the same rule type, so one empty default serves every kind.
    for (const auto& rule : rules.value_or(std::vector<vesk_store::blocklist::UserAppBlock>{}))
      patterns.push_back(rule.pattern);
    return patterns;
  }

  // Finds a rule's id by its exact stored pattern. If no rule matches, it records a failure and
  // returns -1, so the test goes on with an id no rule has.
  std::int64_t rule_id(vesk_store::blocklist::RuleKind kind, std::string_view pattern) {
    auto store = reader();
    auto rules = kind == vesk_store::blocklist::RuleKind::bundle_id ? store.user_app_blocks()
                 : kind == vesk_store::blocklist::RuleKind::url_host ? store.user_website_blocks()
                                                                     : store.user_window_title_blocks();
    for (const auto& rule : rules.value_or(std::vector<vesk_store::blocklist::UserAppBlock>{}))
      if (rule.pattern == pattern) return rule.id;
    ADD_FAILURE() << "no rule " << pattern;
    return -1;
  }

  // Shared with the follow-up steps. It holds the build count and flags the daemon loop sets as it
  // rebuilds.
  std::shared_ptr<FollowUps> seen_ = std::make_shared<FollowUps>();
};

using vesk_store::blocklist::RuleKind;

// One refused request: its label, the request, and the exact error text expected back.
struct Refusal {
  const char* name;
  Request request;
  const char* text;
};

TEST_F(PrivacyWritesTest, UnusableRulesAreRefusedAndNothingIsStored) {
  // Blank and overlong inputs are refused. A window-title phrase must be 1 to 200 characters, so
  // 201 fails, and unknown rule ids are refused per kind.
  const std::vector<Refusal> cases = {
      {"blank bundle", Request::BlockApp{"  \t", std::nullopt},
       "an app with no bundle identifier cannot be blocked by identity"},
      {"empty host", Request::BlockWebsite{""}, "enter a valid hostname, such as example.com"},
      {"blank phrase", Request::BlockWindowTitle{"   "}, "enter a window-title phrase between 1 and 200 characters"},
      {"long phrase", Request::BlockWindowTitle{std::string(201, 'x')},
       "enter a window-title phrase between 1 and 200 characters"},
      {"unknown app rule", Request::UnblockApp{987654}, "that user app exclusion does not exist"},
      {"unknown website rule", Request::UnblockWebsite{987654}, "that user website exclusion does not exist"},
      {"unknown title rule", Request::UnblockWindowTitle{987654}, "that user window-title exclusion does not exist"},
  };
  // Taken before any request, so the comparison below can show that no refusal reloaded the rules.
  const auto rules_before = installed();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(send(c.request), Response::error(c.text));
  }
  for (auto kind : {RuleKind::bundle_id, RuleKind::url_host, RuleKind::window_title_substr})
    EXPECT_TRUE(user_patterns(kind).empty());
  // Nothing was reloaded: the snapshot is the one from before.
  EXPECT_EQ(installed(), rules_before);
  // A refusal must not trigger a context rebuild.
  EXPECT_EQ(seen_->builds.load(), 0);
}

TEST_F(PrivacyWritesTest, ABlockIsInstalledBeforeTheContextIsRebuiltUnderIt) {
  // The reply echoes the display name when one is given, and the bundle id otherwise.
  EXPECT_EQ(send(Request::BlockApp{"com.example.chat", std::string("Chat")}), Response::ok("Chat"));
  EXPECT_TRUE(blocks_app(*installed(), "com.example.chat"));
  EXPECT_EQ(seen_->builds.load(), 1);
  // This flag shows that the rebuild saw the newly installed rules rather than the old ones.
  EXPECT_TRUE(seen_->built_under_installed_rules.load());
  EXPECT_TRUE(seen_->latest_build_blocked_watched.load());

  const auto id = rule_id(RuleKind::bundle_id, "com.example.chat");
  // An app rule is not a website rule.
  EXPECT_EQ(send(Request::UnblockWebsite{id}), Response::error("that user website exclusion does not exist"));
  EXPECT_TRUE(blocks_app(*installed(), "com.example.chat"));

  // Unblocking installs a snapshot without the app and rebuilds again, so two builds are counted
  // in all.
  EXPECT_EQ(send(Request::UnblockApp{id}), Response::ok("removed"));
  EXPECT_FALSE(blocks_app(*installed(), "com.example.chat"));
  EXPECT_EQ(seen_->builds.load(), 2);
  EXPECT_TRUE(seen_->built_under_installed_rules.load());
  EXPECT_FALSE(seen_->latest_build_blocked_watched.load());
  // A second unblock of the same id finds nothing to remove.
  EXPECT_EQ(send(Request::UnblockApp{id}), Response::error("that user app exclusion does not exist"));

  // Blocking again brings the same rule back.
  EXPECT_EQ(send(Request::BlockApp{"com.example.chat", std::nullopt}), Response::ok("com.example.chat"));
  // Blocking the same bundle again gives back the earlier id, not a new row.
  EXPECT_EQ(rule_id(RuleKind::bundle_id, "com.example.chat"), id);
}

TEST_F(PrivacyWritesTest, EachKindAnswersWhatItStored) {
  // The typed URL has a scheme, mixed case, a port, a path and a query, so normalizing it must
  // change it.
  const std::string typed_host = "https://Docs.Example.com:8443/some/page?q=1";
  const auto host = vesk_store::blocklist::normalize_url_host(typed_host);
  ASSERT_TRUE(host);
  // The typed text and the normalized host must differ, otherwise the test could not tell which of
  // the two was stored.
  ASSERT_NE(*host, typed_host);

  struct Case {
    Request request;
    std::string state;
    RuleKind kind;
  };
  const std::vector<Case> cases = {
      // The bundle identifier is stored and answered as sent, blank and all.
      {Request::BlockApp{" com.example.lead", std::nullopt}, " com.example.lead", RuleKind::bundle_id},
      {Request::BlockWebsite{typed_host}, *host, RuleKind::url_host},
      {Request::BlockWindowTitle{"  Secret PLAN  "}, "secret plan", RuleKind::window_title_substr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    EXPECT_EQ(send(c.request), Response::ok(c.state));
    EXPECT_EQ(user_patterns(c.kind), std::vector<std::string>{c.state});
  }
  // Each accepted block rebuilds the context once: three blocks, three builds.
  EXPECT_EQ(seen_->builds.load(), 3);

  // A website rule's id sent as a window-title unblock is refused, because ids are looked up
  // within their own kind.
  EXPECT_EQ(send(Request::UnblockWindowTitle{rule_id(RuleKind::url_host, *host)}),
            Response::error("that user window-title exclusion does not exist"));
  EXPECT_EQ(send(Request::UnblockWebsite{rule_id(RuleKind::url_host, *host)}), Response::ok("removed"));
  EXPECT_EQ(send(Request::UnblockWindowTitle{rule_id(RuleKind::window_title_substr, "secret plan")}),
            Response::ok("removed"));
  EXPECT_TRUE(user_patterns(RuleKind::url_host).empty());
  EXPECT_TRUE(user_patterns(RuleKind::window_title_substr).empty());
  // Removing the website and title rules leaves the app rule untouched, with its leading blank
  // intact.
  EXPECT_EQ(user_patterns(RuleKind::bundle_id), std::vector<std::string>{" com.example.lead"});
}

TEST_F(PrivacyWritesTest, APoisonedRankingCacheDoesNotStopABlock) {
  // The lock is taken and then left by an exception, which marks the ranking cache as poisoned.
  on_loop([](Daemon& d) {
    try {
      auto held = d.shared->ranking.lock();
      throw std::runtime_error("a holder leaves by an exception");
    } catch (const std::runtime_error&) {
    }
  });
  ASSERT_TRUE(shared_->ranking.is_poisoned());
  // The block is still stored and installed while the ranking cache is poisoned.
  EXPECT_EQ(send(Request::BlockApp{"com.example.chat", std::nullopt}), Response::ok("com.example.chat"));
  EXPECT_TRUE(blocks_app(*installed(), "com.example.chat"));
  // No context build is counted in this state, even though the rule is installed.
  EXPECT_EQ(seen_->builds.load(), 0);
}

}  // namespace
}  // namespace vesk_daemon::testing
