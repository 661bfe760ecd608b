// Forget previews over the socket: refusals, and counts equal to what the forget then removes.
#include <gtest/gtest.h>

#include "reads_seed.h"
#include "vesk_proto/replies_privacy.h"
#include "vesk_store/forget/counts.h"
#include "vesk_store/redact/rule_scope.h"

namespace vesk_daemon::testing {
namespace {

using vesk_store::redact::RuleScope;
using vesk_types::forget::ForgetEntityCounts;
using vesk_types::forget::ForgetRuleCounts;

// Builds on the reads fixture's seeding; each test seeds its own vault and editor data before
// asking for previews over the socket.
class ForgetPreviewsTest : public ReadsTest {
 protected:
  // Vault frames with text, a node seen only there, and one seen there and in the editor.
  struct Seeded {
    NodeId only_vault, both;
  };
  // Seeds three vault frames at now, now-1000 and now-2000 ms, each with two text lines; the last
  // frame argument, 40, comes back as 120 bytes freed for the three frames in the entity preview.
  Seeded seed_vault_and_editor() {
    const std::int64_t now = vesk_daemon::now_ms();
    return seed([&](Seed& s) {
      // Both nodes are sighted on every vault frame, so they differ only in the editor sighting
      // below.
      Seeded out{s.node("repo", "vault-only"), s.node("repo", "everywhere")};
      for (int i = 0; i < 3; ++i) {
        const FrameId vault = s.frame(now - i * 1000, kVault, "seg-1/vault-" + std::to_string(i) + ".heic", 40);
        s.lines(vault, {{.text = "secret " + std::to_string(i), .w = 1, .h = 0.1}, {.text = "more", .w = 1, .h = 0.1}});
        s.sight(out.only_vault, vault, now - i * 1000);
        s.sight(out.both, vault, now - i * 1000);
      }
      // This editor frame is the only sighting outside the vault, so forgetting only_vault keeps
      // `both`; that is the one node the entity preview counts as kept.
      s.sight(out.both, s.frame(now, kEditor), now);
      return out;
    });
  }
};

// Blank values, with spaces or a tab, count as empty. An empty kind is quoted as it stands, so its
// message starts with a space.
TEST_F(ForgetPreviewsTest, InputsAreRefusedBeforeTheStoreIsAsked) {
  struct Case {
    Request request;
    const char* error;
  };
  const Case cases[] = {
      {Request::ForgetRulePreview{"app_name", "Vault"}, "app_name is not a rule kind that can be forgotten"},
      {Request::ForgetRulePreview{"", "x"}, " is not a rule kind that can be forgotten"},
      {Request::ForgetRulePreview{"bundle_id", "   "}, "an empty rule matches nothing and would forget nothing"},
      {Request::ForgetRulePreview{"url_host", ""}, "an empty rule matches nothing and would forget nothing"},
      {Request::ForgetAppPreview{" \t "}, "an app with no bundle identifier cannot be forgotten"},
  };
  // error_text gives "" for any non-error reply, so a preview that wrongly succeeded fails the
  // comparison; debug() names the failing case.
  for (const auto& c : cases) EXPECT_EQ(error_text(send(c.request)), c.error) << c.request.debug();
}

TEST_F(ForgetPreviewsTest, ARulePreviewCountsWhatTheForgetThenRemovesAndChangesNothing) {
  seed_vault_and_editor();
  // The padded value is trimmed: the reply names "com.vault", and the three vault frames match
  // while the editor frame does not.
  const auto first = send(Request::ForgetRulePreview{"bundle_id", "  com.vault "});
  const auto* preview = first.get_if<Response::RuleForget>();
  ASSERT_NE(preview, nullptr) << first.debug();
  EXPECT_EQ(preview->rule_kind, "bundle_id");
  EXPECT_EQ(preview->value, "com.vault");
  EXPECT_FALSE(preview->applied);
  EXPECT_EQ(preview->frames, 3u);
  // The trimmed request must give an identical reply, so trimming makes both requests the same
  // rule, and the first preview removed nothing.
  EXPECT_EQ(send(Request::ForgetRulePreview{"bundle_id", "com.vault"}), first) << "a second preview differs";

  const auto app = send(Request::ForgetAppPreview{"com.vault"});
  const auto* app_preview = app.get_if<Response::AppForgetPreview>();
  ASSERT_NE(app_preview, nullptr) << app.debug();
  EXPECT_EQ(app_preview->bundle_id, "com.vault");
  // The casts compare only the shared ForgetRuleCounts base, leaving out each reply's own fields
  // such as bundle_id and rule_kind.
  EXPECT_EQ(static_cast<const ForgetRuleCounts&>(*app_preview), static_cast<const ForgetRuleCounts&>(*preview));

  // The forget runs on the loop thread straight against the store, not through the socket, so its
  // own counts can be set beside the preview's.
  const auto removed = on_loop([](Daemon& d) {
    return d.store.forget_rule(RuleScope{.kind = RuleScope::Kind::bundle_id, .value = "com.vault"},
                               vesk_daemon::now_ms());
  });
  ASSERT_TRUE(removed) << removed.error().message();
  EXPECT_EQ(*removed, static_cast<const ForgetRuleCounts&>(*preview));
}

TEST_F(ForgetPreviewsTest, AnEntityPreviewCountsWhatTheForgetThenRemoves) {
  const auto nodes = seed_vault_and_editor();
  const auto reply = send(Request::ForgetEntityPreview{nodes.only_vault.value});
  const auto* preview = reply.get_if<Response::ForgetEntityPreview>();
  ASSERT_NE(preview, nullptr) << reply.debug();
  EXPECT_EQ(preview->node_id, nodes.only_vault.value);
  EXPECT_EQ(preview->frames, 3u);
  // Six lines are three frames times their two seeded lines; nodes_kept 1 is the `both` node,
  // which survives through its editor sighting.
  EXPECT_EQ(preview->text_lines, 6u);
  EXPECT_EQ(preview->nodes_kept, 1u);
  EXPECT_EQ(preview->bytes_freed, 120);

  const auto removed = on_loop([&](Daemon& d) { return d.store.forget_entity(nodes.only_vault, vesk_daemon::now_ms()); });
  ASSERT_TRUE(removed) << removed.error().message();
  EXPECT_EQ(*removed, static_cast<const ForgetEntityCounts&>(*preview));
}

}  // namespace
}  // namespace vesk_daemon::testing
