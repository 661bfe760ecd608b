// The tier previews and one-off runs as the user runs them: the real program in a temporary HOME,
// showing exactly what would leave, storing nothing, and needing no daemon.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tier_runs_fixture.h"
#include "vesk_embed/hosted.h"
#include "vesk_relate/hosted/hosted.h"
#include "vesk_testing/fake_daemon.h"

namespace vesk_daemon_test {
namespace {

// Shaped like credentials the line filter lets into the store and redaction replaces.
const std::string kTokenA = "ghp_AbCdEfGhIj0123456789";
// Three separate tokens over two frames give the preview its count of 3 credentials. Numbering
// starts again on each line: the first line's two tokens become [redacted:1] and [redacted:2], and
// the second frame's single token becomes [redacted:1].
const std::string kTokenB = "ghp_KlMnOpQrSt0123456789";
const std::string kTokenC = "ghp_UvWxYzAbCd0123456789";

// This is the shared tail of every embeddings preview, whether or not any labels would go, so both
// embeddings tests can compare the whole output exactly.
const std::string kEmbeddingsFooter =
    "\nNothing else goes: not the text on your screen, not window titles. Only what the extractor produced.\n";

// Adds a count of frames that the hosted relations pass has not yet read. The tests use it to show
// that a preview or a held run marked nothing as read.
class PreviewsTest : public TierRunsHome {
 protected:
  std::size_t unread_frames() {
    // The cap of 64 is far above the few frames any test here seeds, so it never hides one.
    return writer().frames_unread_by(vesk_relate::hosted::kHostedName, 64).value().size();
  }
};

// Turning relations off shows that the preview runs with the tier switched off. Three lines in two
// frames must come out redacted and counted, with both frames still unread after two runs.
TEST_F(PreviewsTest, TheRelationsPreviewShowsTheRedactedLinesTheirCountAndWhereAndStoresNothing) {
  // The preview sends nothing, so neither setup nor the switch holds it.
  set("relations.enabled", "false");
  frame(1000, {"use " + kTokenA + " or " + kTokenB + " for the deploy", "Alice Wong reviewed the billing rewrite"});
  frame(2000, {"the CI now reads " + kTokenC});
  // The second frame's line is listed before the first frame's two lines, and within a frame the
  // stored order holds. Three lines and three replaced tokens give the two counts in the header.
  const std::string expected =
      "The next pass would send 3 line(s) of screen text to:\n"
      "  https://api.anthropic.com/v1/messages  (claude-haiku-4-5)\n"
      "  3 credential(s) replaced before sending\n\n"
      "  the CI now reads [redacted:1]\n"
      "  use [redacted:1] or [redacted:2] for the deploy\n"
      "  Alice Wong reviewed the billing rewrite\n"
      "\nThis is RAW SCREEN TEXT \u2014 the rawest of the three things that can leave.\n";

  // Run twice: the first left every frame unread, so the second shows the same lines.
  for (int i = 0; i < 2; ++i) {
    const auto run = veskd({"relations", "--preview"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(run.err, "");
  }
  // The count is 2 because it counts frames, not lines, and neither preview marked a frame as
  // read.
  EXPECT_EQ(unread_frames(), 2u);
}

TEST_F(PreviewsTest, TheRelationsPreviewAfterAPassHasReadEverythingHasNothingToSend) {
  // The same text appears whether the store has no lines at all or only lines that have already
  // been read.
  const std::string nothing = "Nothing to send: every stored line has already been read.\n";
  auto run = veskd({"relations", "--preview"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, nothing);

  const auto read = frame(1000, {"a line the pass has already sent"});
  // Marking the only frame as read under the hosted pass's name, at time 2000, is the state a
  // finished pass leaves behind. The second preview must then skip that frame.
  ASSERT_TRUE(writer().mark_frames_read(std::vector{read}, vesk_relate::hosted::kHostedName, 2000));
  run = veskd({"relations", "--preview"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, nothing);
}

// Four entities are seeded but only two labels may leave: one label has no letter or digit, and
// one is backed only by a frame from a blocked app.
TEST_F(PreviewsTest, TheEmbeddingsPreviewListsOnlyLabelsThatMayLeave) {
  const auto seen = frame(1000, {"alpha with Bob Smith"});
  // The third argument, com.vault, is the app that the next line blocks, so this frame cannot
  // serve as evidence for anything sent.
  const auto hidden = frame(2000, {"payroll"}, "com.vault");
  ASSERT_TRUE(writer().add_user_block("com.vault", 1));
  node("project", "alpha", seen);
  node("person", "Bob Smith", seen);
  node("topic", "---", seen);        // no letter or digit: never sent
  node("topic", "payroll", hidden);  // its only evidence is blocked: not sent by the pass
  const std::string where =
      "  https://api.fireworks.ai/inference/v1/embeddings  (accounts/fireworks/models/qwen3-embedding-8b)\n\n";

  const auto run = veskd({"embeddings", "--preview"});

  EXPECT_EQ(run.status, 0) << run.err;
  // The count of 2 matches the two labels listed. The person's label is printed lower-cased.
  EXPECT_EQ(run.out, "The next pass would send 2 label(s) to:\n" + where + "  alpha\n  bob smith\n" + kEmbeddingsFooter);
}

TEST_F(PreviewsTest, TheEmbeddingsPreviewWhereEveryEntityHasAVectorSaysNothingGoes) {
  // The default hosted config supplies the model, revision and dimension. That way the stored
  // vector matches the model the pass would use, and the entity counts as already done.
  const vesk_embed::hosted::Config config;
  const auto alpha = node("project", "alpha", frame(1000, {"alpha"}));
  // The model is registered with the config's own revision and dimension before a vector for it is
  // stored under that model.
  ASSERT_TRUE(writer().register_embedding_model(config.model, config.revision, static_cast<std::int64_t>(config.dim),
                                                "l2", 1));
  // The vector's values are irrelevant; 0.5 in each of config.dim places only gives the one entity
  // a vector, which leaves 0 labels to send.
  ASSERT_TRUE(writer().put_node_embedding(alpha, config.model, std::vector<float>(config.dim, 0.5f), 1));

  const auto run = veskd({"embeddings", "--preview"});

  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "The next pass would send 0 label(s) to:\n"
            "  https://api.fireworks.ai/inference/v1/embeddings  (accounts/fireworks/models/qwen3-embedding-8b)\n\n"
            "  (nothing \u2014 every entity already has a vector)\n" +
                kEmbeddingsFooter);
}

// The cases run in order on one home, and each arrange adds to the state left by the earlier ones.
// Onboarding is reported first. After onboarding, relations reports the missing credential. Once a
// tier is switched off, "is off" is reported even though the relations key is still missing. Every
// held run exits 0.
TEST_F(PreviewsTest, OneOffRunsHeldByTheirGatesSayWhatIsMissingAndSucceed) {
  struct Case {
    std::vector<std::string> args;
    std::function<void(PreviewsTest&)> arrange;
    std::string out;
  };
  const std::vector<Case> cases = {
      {{"relations", "--once"}, [](PreviewsTest&) {},
       "onboarding is not finished \u2014 finish it in the vesk app first\n"},
      {{"profile", "--once"}, [](PreviewsTest&) {},
       "onboarding is not finished \u2014 finish it in the vesk app first\n"},
      {{"relations", "--once"}, [](PreviewsTest& t) { t.onboard(); }, "no credential \u2014 run `veskd relate-key`\n"},
      {{"profile", "--once"}, [](PreviewsTest& t) { t.set("profile.enabled", "false"); },
       "profile is off \u2014 `veskd profile --on` first\n"},
      {{"relations", "--once"}, [](PreviewsTest& t) { t.set("relations.enabled", "false"); },
       "relations is off \u2014 `veskd relations --on` first\n"},
  };
  // This one frame must survive all five runs unread, which shows that a held run reads nothing.
  frame(1000, {"a line that must stay unread"});
  // Each case adds to the ones before it.
  for (const auto& c : cases) {
    c.arrange(*this);
    const auto run = veskd(c.args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, c.out) << c.args[0];
  }
  // One unread frame remains after every case, so no held run marked its frame as read.
  EXPECT_EQ(unread_frames(), 1u);
}

// Options are matched case-sensitively, only as the first word after the tier, and with no
// attached value. A tier shows its status for any option it does not own: embeddings has no
// --once, and profile and answers have no --preview. Each run exits 0.
TEST_F(PreviewsTest, OnlyTheTiersOwnExactOptionsRunAnythingElseShowsTheStatus) {
  struct Case {
    std::vector<std::string> args;
    std::string status_start;
  };
  const std::vector<Case> cases = {
      {{"relations", "--PREVIEW"}, "relation extraction: on\n"},
      {{"relations", "status", "--preview"}, "relation extraction: on\n"},
      {{"relations", "--once=now"}, "relation extraction: on\n"},
      {{"embeddings", "--once"}, "entity names to the cloud: on\n"},
      {{"profile", "--preview"}, "profile: on\n"},
      {{"answers", "--preview"}, "answer generation: on\n"},
  };
  for (const auto& c : cases) {
    const auto run = veskd(c.args);
    EXPECT_EQ(run.status, 0) << run.err;
    // Only the first status line is checked, because the lines after it differ from tier to tier.
    EXPECT_TRUE(run.out.starts_with(c.status_start)) << c.args[0] << " " << c.args[1] << ": " << run.out;
  }
}

// The fake daemon would answer ok to anything. An empty request list shows that the previews and
// one-off runs never asked it anything, even though it was there to answer.
TEST_F(PreviewsTest, ARunningDaemonIsNeitherNeededNorAsked) {
  onboard();
  frame(1000, {"Alice Wong reviewed the billing rewrite"});
  vesk_testing::FakeDaemon daemon([](const vesk_server::proto::Request&) { return vesk_server::proto::Response::ok(); });
  for (const std::vector<std::string>& args : {std::vector<std::string>{"relations", "--preview"},
                                              {"embeddings", "--preview"},
                                              {"relations", "--once"},
                                              {"profile", "--once"}}) {
    const auto run = veskd(args);
    EXPECT_EQ(run.status, 0) << args[0] << ": " << run.err;
  }
  EXPECT_EQ(daemon.requests(), std::vector<std::string>{});
}

}  // namespace
}  // namespace vesk_daemon_test
