// Forget by privacy rule: which frames a rule covers (folded as the capture decision folds them),
// and previews that the Forget then matches.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forget_fixture.h"
#include "vesk_store/forget/counts.h"
#include "vesk_store/redact.h"
#include "vesk_store/redact/rule_scope.h"
#include "vesk_types/sighting.h"

namespace vesk_store::testing {
namespace {

using forget::ForgetRuleCounts;

// Adds a helper that parses a rule's kind and value text into a scope and lists the frames that
// scope covers.
class ForgetRuleTest : public ForgetStore {
 protected:
  std::vector<FrameId> frames_of(std::string_view kind, std::string_view value) {
    auto rule = redact::RuleScope::parse(kind, value);
    EXPECT_TRUE(rule) << kind;
    // An unparsable rule records a failure naming its kind and yields no frames.
    if (!rule) return {};
    auto frames = store().frames_of_rule(*rule);
    EXPECT_TRUE(frames) << frames.error().message();
    return frames ? *frames : std::vector<FrameId>{};
  }
};

TEST_F(ForgetRuleTest, RulesCoverWhatTheyWouldBlock) {
  // Each frame carries one window field; the frames voided below are near misses that no case may
  // select.
  const FrameId app = frame({.bundle_id = "com.Example.App"});
  const FrameId other_app = frame({.bundle_id = "com.example.app2"});
  const FrameId host = frame({.url = "https://example.com/a"});
  const FrameId deep = frame({.url = "https://a.b.example.com/x?y"});
  const FrameId lookalike = frame({.url = "https://notexample.com/"});
  const FrameId no_host = frame({.url = "about:blank"});
  const FrameId title = frame({.title = "MY SECRET NOTES"});
  const FrameId unicode_title = frame({.title = "ÄRGER im Büro"});
  const FrameId plain = frame({.title = "Inbox"});
  (void)other_app, (void)lookalike, (void)no_host, (void)plain;

  struct Case {
    const char* kind;
    const char* value;
    std::vector<FrameId> frames;
  };
  // bundle_id compares whole ids ignoring ASCII case, so app2 never matches; url_host matches the
  // host and its subdomains but not notexample.com, and ignores case and a trailing dot; a title
  // substring is trimmed and Unicode-folded, and an all-whitespace value matches nothing.
  const std::vector<Case> cases = {
      {"bundle_id", "com.example.app", {app}},  // ASCII case ignored, as the decision does
      {"bundle_id", "COM.EXAMPLE.APP", {app}},
      {"bundle_id", " com.example.app", {}},  // no trimming
      {"url_host", "example.com", {host, deep}},
      {"url_host", "EXAMPLE.com.", {host, deep}},
      {"url_host", "not a host!", {}},
      {"window_title_substr", "  SeCrEt ", {title}},
      {"window_title_substr", "ärger", {unicode_title}},  // full Unicode folding
      {"window_title_substr", " \t ", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(frames_of(c.kind, c.value), c.frames) << c.kind << " " << c.value;
  }
  // The kind names themselves are case-sensitive, so URL_HOST is refused.
  EXPECT_FALSE(redact::RuleScope::parse("URL_HOST", "example.com"));
}

TEST_F(ForgetRuleTest, PreviewMatchesTheForget) {
  const NodeId shown = node("shown"), elsewhere = node("elsewhere");
  // f1 and f2 share the vault bundle with 40 and 60 byte images; kept is a 10-byte image of
  // another app.
  const FrameId f1 = frame({.bundle_id = "com.example.vault"}, 40);
  const FrameId f2 = frame({.bundle_id = "com.example.vault"}, 60);
  const FrameId kept = frame({.bundle_id = "com.example.editor"}, 10);
  line(f1, "password list");
  line(f2, "password list");
  line(kept, "notes");
  sight(shown, SightingAnchor::frame(f1));
  sight(shown, SightingAnchor::frame(f2));
  sight(elsewhere, SightingAnchor::frame(f2));
  sight(elsewhere, SightingAnchor::frame(kept));
  sight(elsewhere, SightingAnchor::session_message(message("s")));

  // Built directly rather than parsed; the mixed-case value still covers both vault frames.
  const redact::RuleScope rule{redact::RuleScope::Kind::bundle_id, "com.example.VAULT"};
  auto preview = store().forget_rule_preview(rule);
  ASSERT_TRUE(preview) << preview.error().message();
  auto done = store().forget_rule(rule, kForgetNow);
  ASSERT_TRUE(done) << done.error().message();
  EXPECT_EQ(*done, *preview);
  // Traced: frames f1 and f2; one line each; sightings are shown on f1 and f2 plus elsewhere on
  // f2, making 3; shown is deleted; elsewhere keeps its other evidence but loses one sighting; 40
  // + 60 bytes are freed.
  EXPECT_EQ(*done, (ForgetRuleCounts{.frames = 2,
                                     .text_lines = 2,
                                     .sightings = 3,
                                     .nodes_deleted = 1,
                                     .nodes_kept = 1,
                                     .kept_sightings_lost = 1,
                                     .bytes_freed = 100}));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM frames"), 1);
  // Only kept's "notes" line remains; the line shared by f1 and f2 goes with both of them.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM text_blob"), 1);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM session_messages"), 1) << "a rule never touches messages";
  // 110 bytes went onto the counter and 100 came off.
  EXPECT_EQ(pixel_counter(), 10);

  auto nothing = store().forget_rule(rule, kForgetNow);
  ASSERT_TRUE(nothing);
  // Nothing matches any more, so repeating the Forget reports zeros.
  EXPECT_EQ(*nothing, ForgetRuleCounts{});
}

}  // namespace
}  // namespace vesk_store::testing
