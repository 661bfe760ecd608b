// The one-off relation and profile runs against a fake provider: the verdicts and counts they
// print, the gates they keep, their failures, and that they store nothing.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "tier_runs_fixture.h"
#include "vesk_daemon/cli/tier_runs.h"
#include "vesk_platform/keychain.h"
#include "vesk_relate/hosted/hosted.h"
#include "vesk_store/testing.h"
#include "vesk_testing/fake_http.h"

namespace vesk_daemon_test {
namespace {

using vesk_daemon::cli::commands::profile_once;
using vesk_daemon::cli::commands::relations_once;

// A Messages API reply whose text continues the request's prefill.
std::string text_reply(std::string_view text) {
  // The reply has one text block and an end_turn stop reason. The texts the tests pass in begin
  // partway through the document and close arrays they never open, so they parse only once joined
  // to the request's prefill.
  nlohmann::json reply = {{"type", "message"},
                          {"content", nlohmann::json::array({{{"type", "text"}, {"text", text}}})},
                          {"stop_reason", "end_turn"}};
  return reply.dump();
}

class TierRunsTest : public TierRunsHome {
 protected:
  void SetUp() override {
    TierRunsHome::SetUp();
    // Every run goes to the fake server unless a test points config_ somewhere else, as the
    // failed-request test does.
    config_.url = fake_.url("/v1/messages");
  }

  // A fresh read-only reader is opened on each call, so a run sees everything the writer has
  // stored up to that moment, including what a case arranged just before.
  Printed relations() {
    auto store = reader();
    return printed_by([&](std::FILE* out) {
      // The credential is looked up through the system keychain access; one test plants a raw
      // value there directly.
      return relations_once(store, config_, vesk_daemon::KeychainAccess::system(), out);
    });
  }
  Printed profile() {
    auto store = reader();
    return printed_by([&](std::FILE* out) {
      // The profile run is given the current wall time as its now.
      return profile_once(store, config_, vesk_daemon::KeychainAccess::system(), wall_now_ms(), out);
    });
  }

  // Runs a single-value query on the writer's own connection; -1 stands for a query that returns
  // no value.
  std::int64_t count(const std::string& sql) {
    return vesk_store::testing::connection_of(writer()).one<std::int64_t>(sql).value().value_or(-1);
  }
  // Frames the hosted pass has not yet read, capped at 64; if this count is unchanged after a run,
  // the run marked nothing as read.
  std::size_t unread_frames() {
    return writer().frames_unread_by(vesk_relate::hosted::kHostedName, 64).value().size();
  }

  vesk_testing::FakeHttp fake_;
  vesk_relate::hosted::Config config_;
};

// The hold messages print as the run's output while the result is still a success, so a held run
// is not an error.
TEST_F(TierRunsTest, BothRunsKeepThePassesGatesAndSendNothingWhileHeld) {
  struct Case {
    std::string name;
    std::function<void(TierRunsTest&)> arrange;
    std::string relations;
    std::string profile;
  };
  // Each case adds to the one before it: the later reason is what holds the run first.
  const std::vector<Case> cases = {
      {"setup unfinished", [](TierRunsTest&) {},
       "onboarding is not finished \u2014 finish it in the vesk app first\n",
       "onboarding is not finished \u2014 finish it in the vesk app first\n"},
      {"no credential", [](TierRunsTest& t) { t.onboard(); }, "no credential \u2014 run `veskd relate-key`\n",
       "no credential \u2014 run `veskd relate-key`\n"},
      {"switched off, with a credential",
       [](TierRunsTest& t) {
         // The credential is now present, so in this case the switches are what hold each run.
         t.relate_credential("sk-test");
         t.set("relations.enabled", "false");
         t.set("profile.enabled", "false");
       },
       "relations is off \u2014 `veskd relations --on` first\n", "profile is off \u2014 `veskd profile --on` first\n"},
  };
  // A frame and a node are seeded so that each run would have something to send if no gate held
  // it; no request reaching the fake proves every gate held before sending.
  const auto on = frame(1000, {"Alice Wong reviewed the billing rewrite"});
  node("person", "Alice Wong", on);
  // All cases share one home in order, so what each case arranges stays in place for the ones
  // after it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange(*this);
    const auto relation = relations();
    EXPECT_TRUE(relation.result) << relation.result.error().text();
    EXPECT_EQ(relation.out, c.relations);
    const auto written = profile();
    EXPECT_TRUE(written.result) << written.result.error().text();
    EXPECT_EQ(written.out, c.profile);
  }
  EXPECT_EQ(fake_.request_count(), 0u);
  EXPECT_EQ(unread_frames(), 1u);
}

TEST_F(TierRunsTest, RelationsOnceWithAnUnsendableCredentialOrNothingUnreadSendsNothing) {
  onboard();
  // Found in the keychain, but with a control character it could not travel in a header.
  const std::string unsendable = "sk-\ttest";
  ASSERT_TRUE(vesk_platform::keychain::system_keychain()->write(
      "vesk.relate.provider", "default",
      std::span(reinterpret_cast<const std::uint8_t*>(unsendable.data()), unsendable.size())));
  // A credential that holds a control character cannot be sent in a header, and the run reports it
  // as empty.
  EXPECT_EQ(relations().out, "credential is empty\n");

  relate_credential("sk-test");
  // No frame was seeded in this test, so with a usable credential the run still finds nothing
  // unread.
  EXPECT_EQ(relations().out, "nothing to send\n");
  EXPECT_EQ(fake_.request_count(), 0u);
}

TEST_F(TierRunsTest, RelationsOncePrintsTheRawReplyAndWhatThePassWouldDoWithEachThing) {
  onboard();
  relate_credential("sk-test");
  const auto on = frame(1000, {"Alice Wong reviewed the billing rewrite", "deploy script failed again",
                               "ship the beta", "fix the login bug", "main.rs changed in the db"});
  frame(2000, {"a second frame, read in the same batch"});
  node("person", "Alice Wong", on);
  node("task", "fix the login bug", on);
  const auto beta = node("task", "ship the beta", on);
  // Resolving "ship the beta" at 1500 sets up the later verdicts on it: a plain Open mention is
  // dropped, and a "reopened" one is accepted.
  ASSERT_TRUE(writer().set_open_item_lifecycle(beta, "resolved", on, 1500));
  // Counts taken before the run, to show afterwards that no node and no edge was added.
  const auto nodes_before = count("SELECT COUNT(*) FROM nodes");
  const auto edges_before = count("SELECT COUNT(*) FROM edges");
  // The reply is printed unchanged between the markers, apart from the trimmed white space.
  const std::string reply =
      R"({"label":"Alice Wong","kind":"person","confidence":0.95},)"
      R"({"label":"deploy script","kind":"tool","confidence":0.9},)"
      R"({"label":"billing rewrite","kind":"task","confidence":0.9},)"
      R"({"label":"Quarterly plans","kind":"project","confidence":0.85},)"
      R"({"label":"main.rs","kind":"file","confidence":0.9},)"
      R"({"label":"db","kind":"topic","confidence":0.9},)"
      R"({"label":"ship the beta","kind":"task","confidence":0.9},)"
      R"({"label":"fix the login bug","kind":"task","lifecycle":"resolved","confidence":0.9},)"
      R"({"label":"payroll audit","kind":"task","lifecycle":"resolved","confidence":0.9},)"
      R"({"label":"ship the beta","kind":"task","lifecycle":"reopened","confidence":0.9},)"
      R"({"label":"Alice Wong","kind":"person","lifecycle":"reopened","confidence":0.9}],)"
      R"("relations":[{"src":"Alice Wong","dst":"billing rewrite","relation":"owns","src_type":"person",)"
      R"("dst_type":"task","confidence":0.9}]})";
  // The raw reply is shown trimmed of the white space around it.
  fake_.reply_json(text_reply("  " + reply + " \n"));

  const auto run = relations();

  ASSERT_TRUE(run.result) << run.result.error().text();
  // The line count is 5 + 1 = 6 from the two frames. Entities with no lifecycle print as Open, and
  // each line is followed by the pass's verdict on that entity.
  EXPECT_EQ(run.out,
            "sending 6 line(s) from 2 frame(s)\u2026\n"
            "--- what the model actually said ---\n" +
                reply +
                "\n--- end ---\n\n"
                "the model returned 11 entit(ies) and 1 relation(s):\n\n"
                "  [0.95] Alice Wong (person, Open)\n         matched\n"
                "  [0.90] deploy script (tool, Open)\n         would be created as `topic`\n"
                "  [0.90] billing rewrite (task, Open)\n         would be created\n"
                "  [0.85] Quarterly plans (project, Open)\n         NOT on the screen \u2014 dropped\n"
                "  [0.90] main.rs (file, Open)\n         the parser owns this shape \u2014 dropped\n"
                "  [0.90] db (topic, Open)\n         under three characters \u2014 dropped\n"
                "  [0.90] ship the beta (task, Open)\n         the name belongs to a resolved item \u2014 dropped\n"
                "  [0.90] fix the login bug (task, Resolved)\n         would resolve existing item\n"
                "  [0.90] payroll audit (task, Resolved)\n         unknown lifecycle item \u2014 refused\n"
                "  [0.90] ship the beta (task, Reopened)\n         would reopen existing item\n"
                "  [0.90] Alice Wong (person, Reopened)\n         not the exact previously resolved item \u2014 "
                "refused\n"
                "  [0.90] Alice Wong --owns--> billing rewrite\n         src: matched\n         dst: would be "
                "created\n");
  // One request only, and its body carries screen text as captured.
  ASSERT_EQ(fake_.request_count(), 1u);
  EXPECT_NE(fake_.requests()[0].body.find("deploy script failed again"), std::string::npos);
  // Nothing was filed and nothing marked read: the pass still takes both frames.
  EXPECT_EQ(unread_frames(), 2u);
  EXPECT_EQ(count("SELECT COUNT(*) FROM nodes"), nodes_before);
  EXPECT_EQ(count("SELECT COUNT(*) FROM edges"), edges_before);
}

TEST_F(TierRunsTest, AnEmptyReplySaysItIsAStatementAboutTheInput) {
  onboard();
  relate_credential("sk-test");
  frame(1000, {"nothing in particular on this screen"});
  // The entity list closes at once and the relations list is empty, which gives zero of each.
  fake_.reply_json(text_reply(R"(],"relations":[]})"));

  const auto run = relations();

  ASSERT_TRUE(run.result) << run.result.error().text();
  // Only the end is checked, because the lines before it (the sending line and the raw reply) are
  // not the point here.
  EXPECT_TRUE(run.out.ends_with(
      "the model returned 0 entit(ies) and 0 relation(s):\n\n"
      "  (an empty list is what the prompt asks for when nothing is clear,\n"
      "   so this is a statement about the input, not about the endpoint)\n"))
      << run.out;
}

TEST_F(TierRunsTest, AFailedRequestIsTheRunsErrorNeverASuccess) {
  onboard();
  relate_credential("sk-test");
  const auto on = frame(1000, {"alpha is on screen"});
  node("project", "alpha", on);
  // A loopback port with nothing listening, so the connection itself fails.
  config_.url = "http://127.0.0.1:" + std::to_string(vesk_testing::closed_loopback_port()) + "/v1/messages";

  const auto relation = relations();
  // The sending line is printed before the request, so it appears even though the request fails.
  EXPECT_EQ(relation.out, "sending 1 line(s) from 1 frame(s)\u2026\n");
  ASSERT_FALSE(relation.result);
  // The relations run's error carries a "failed: " prefix that the profile run's error lacks.
  EXPECT_TRUE(relation.result.error().text().starts_with("failed: network: ")) << relation.result.error().text();

  const auto written = profile();
  // The profile run sends only node names: 1 label for the one node, and 0 links because no edge
  // exists.
  EXPECT_EQ(written.out, "sending 1 label(s) and 0 link(s) \u2014 NAMES only, no screen text\u2026\n\n");
  ASSERT_FALSE(written.result);
  EXPECT_TRUE(written.result.error().text().starts_with("network: ")) << written.result.error().text();
  // The failed run left the frame unread.
  EXPECT_EQ(unread_frames(), 1u);
}

TEST_F(TierRunsTest, ProfileOncePrintsTheWrittenProfileWithItsCountsAndStoresNothing) {
  onboard();
  relate_credential("sk-test");
  const auto on = frame(1000, {"alpha is on screen"});
  node("project", "alpha", on);
  // The first claim is 27 + 280 = 307 characters and the third is 18 + 280 = 298, so together they
  // reach 605, which is over the 560-character cap; the third is dropped.
  const std::string first = "Alpha is the main project. " + std::string(280, 'a');
  const std::string third = "Alpha ships next. " + std::string(280, 'b');
  // The middle claim cites "ghost", which matches no node, so it is refused; the cut from the end
  // is counted apart from this refusal.
  fake_.reply_json(text_reply(R"({"text":")" + first + R"(","cites":["alpha"]},)" +
                              R"({"text":"Ghost work.","cites":["ghost"]},)" + R"({"text":")" + third +
                              R"(","cites":["alpha"]}]})"));

  const auto run = profile();

  ASSERT_TRUE(run.result) << run.result.error().text();
  EXPECT_EQ(run.out, "sending 1 label(s) and 0 link(s) \u2014 NAMES only, no screen text\u2026\n\n" + first +
                         "\n\n"
                         "1 claim(s) kept, citing 1 thing(s) in your graph\n"
                         "1 claim(s) REFUSED for citing something not in the input\n"
                         "1 claim(s) dropped from the end \u2014 the injection carries at most 560 characters of "
                         "profile\n"
                         "\nNothing was stored. The daemon's own pass writes it.\n");
  // The profiles table stays empty, so the run stored nothing.
  EXPECT_EQ(count("SELECT COUNT(*) FROM profiles"), 0);
}

TEST_F(TierRunsTest, ProfileOnceWhereEveryClaimIsRefusedShowsEachWithWhatItCited) {
  onboard();
  relate_credential("sk-test");
  const auto on = frame(1000, {"alpha is on screen"});
  node("project", "alpha", on);
  // The first claim also cites the known "alpha", yet one unknown cite is enough to refuse it; the
  // second claim cites nothing at all.
  fake_.reply_json(text_reply(R"({"text":"Works on the \"ghost\" project.","cites":["alpha","gh\"ost"]},)"
                              R"({"text":"Works a lot.","cites":[]}]})"));

  const auto run = profile();

  ASSERT_TRUE(run.result) << run.result.error().text();
  EXPECT_EQ(run.out,
            "sending 1 label(s) and 0 link(s) \u2014 NAMES only, no screen text\u2026\n\n"
            "nothing survived: 2 claim(s) cited something not in the input\n\n"
            "  cited \"gh\\\"ost\", which is not in your graph\n"
            "    Works on the \"ghost\" project.\n"
            "  cited nothing at all\n"
            "    Works a lot.\n");
  EXPECT_EQ(count("SELECT COUNT(*) FROM profiles"), 0);
}

TEST_F(TierRunsTest, ProfileOnceWithNothingToWriteFromSendsNothing) {
  onboard();
  relate_credential("sk-test");
  // Onboarding and a credential are in place, but no node exists, so there is no label to send.
  const auto run = profile();
  ASSERT_TRUE(run.result) << run.result.error().text();
  EXPECT_EQ(run.out, "nothing to send\n");
  EXPECT_EQ(fake_.request_count(), 0u);
}

}  // namespace
}  // namespace vesk_daemon_test
