// The relation pass: when it starts no thread, how a reply is filed, how failures back off, and
// that a provider that never answers does not hold the main loop.
#include <gtest/gtest.h>

#include "passes_fixture.h"
#include "vesk_store/relations/related_edge.h"
#include "vesk_store/testing.h"

namespace vesk_daemon::testing {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kName = "relations-hosted-2";

class RelatePassTest : public PassesTest {
 protected:
  // Starts a pass and, when it sent something, collects its reply; the lines of both.
  std::vector<std::string> run_pass() {
    auto& pass = steps().relate;
    return run_until_idle([&] { pass.start(*daemon_, now()); }, [&] { pass.collect(*daemon_, now()); },
                          [&] { return pass.running(); });
  }
};

struct QuietStart {
  std::string name;
  std::function<void(RelatePassTest&)> arrange;
  std::string line;
  bool ready;
};

class RelateQuietStartTest : public RelatePassTest, public ::testing::WithParamInterface<QuietStart> {};

TEST_P(RelateQuietStartTest, StartsNoThreadAndSendsNothing) {
  GetParam().arrange(*this);
  const auto lines = lines_of([&] { steps().relate.start(*daemon_, now()); });
  EXPECT_EQ(lines, std::vector<std::string>{GetParam().line});
  EXPECT_FALSE(steps().relate.running());
  EXPECT_EQ(shared_->tier_ready.relations.load(), GetParam().ready);
  EXPECT_EQ(fake_.request_count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RelateQuietStartTest,
    ::testing::Values(
        QuietStart{"SwitchedOff", [](RelatePassTest& t) { t.set("relations.enabled", "false"); },
                   "[veskd] relations: switched off \u2014 nothing is sent", false},
        QuietStart{"NoCredentialAndNoStartUpExtractor",
                   [](RelatePassTest& t) { t.daemon_->relation_extractor.reset(); },
                   "[veskd] relations: no extractor \u2014 this tier is switched on and has no credential. `veskd "
                   "relate-key` sets one; no restart is needed once it is there.",
                   false},
        QuietStart{"NoFrameAtAll", [](RelatePassTest&) {},
                   "[veskd] relations: nothing new \u2014 every stored frame has been read once", true}),
    [](const auto& info) { return info.param.name; });

TEST_F(RelatePassTest, FramesWithNothingSendableAreMarkedReadWithoutARequest) {
  for (int i = 0; i < 10; ++i) frame(1000 + i, {"secret line " + std::to_string(i)}, "com.vault");
  block_app("com.vault");
  const auto lines = lines_of([&] { steps().relate.start(*daemon_, now()); });
  EXPECT_EQ(lines, std::vector<std::string>{"[veskd] relations: 10 frame(s) held no sendable line \u2014 all chrome, "
                                            "blocked, or empty after dedup"});
  EXPECT_EQ(fake_.request_count(), 0u);
  EXPECT_TRUE(store().frames_unread_by(kName, 64).value().empty());
}

TEST_F(RelatePassTest, FilesEntitiesAndRelationsAndMarksTheFramesRead) {
  frame(5000, {"Alice Wong mentors Bob Smith on the billing rewrite", "QA sign-off pending"});
  fake_.reply_json(text_reply(
      R"({"label":"Alice Wong","kind":"person","confidence":0.9},)"
      R"({"label":"Billing rewrite","kind":"project","confidence":0.9},)"
      R"({"label":"Someone else","kind":"person","confidence":0.9}],)"
      R"("relations":[{"src":"Alice Wong","dst":"Bob Smith","relation":"mentors","confidence":0.9},)"
      R"({"src":"QA","dst":"sign-off","relation":"blocks","confidence":0.9},)"
      R"({"src":"Bob Smith","dst":"bob smith ","relation":"owns","confidence":0.9},)"
      R"({"dst":"x","relation":"owns"}]})"));

  const auto lines = run_pass();

  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0],
            "[veskd] relations: 1 frame(s), 2 line(s) \u00b7 model returned 3 entit(ies) and 4 relation(s) \u00b7 2 "
            "entit(ies) and 1 relation(s) written, 0 below confidence, 0 degenerate parse, 0 paraphrased, 0 "
            "parser-owned, 1 too short, 0 sentence-length, 0 rejected, 1 degenerate, 0 named a resolved item");
  EXPECT_EQ(lines[1],
            "[veskd] relations: WRONG SHAPE \u2014 1 of 4 object(s) had no src/dst/relation key. The model answered "
            "and the parser could not read it; this is a bug here, not a quiet screen. `veskd relations --once` "
            "prints the reply.");

  const auto alice = store().node_id_by_label_or_alias("alice wong").value();
  ASSERT_TRUE(alice);
  // The destination of the relation refused for its two-letter source is still created.
  EXPECT_TRUE(store().node_id_by_label_or_alias("sign-off").value());
  EXPECT_FALSE(store().node_id_by_label_or_alias("someone else").value());
  const auto edges = store().relations_for(*alice).value();
  ASSERT_EQ(edges.size(), 1u);
  EXPECT_EQ(edges[0].metadata, R"({"confidence":0.9,"verbatim":"mentors"})");
  EXPECT_TRUE(store().frames_unread_by(kName, 64).value().empty());
}

TEST_F(RelatePassTest, AReplyIsFiledAStretchAtATimeAndSummedUpOnce) {
  frame(5000, {"Alice Wong, Bob Smith and Carol Jones met"});
  fake_.reply_json(text_reply(R"({"label":"Alice Wong","kind":"person","confidence":0.9},)"
                              R"({"label":"Bob Smith","kind":"person","confidence":0.9},)"
                              R"({"label":"Carol Jones","kind":"person","confidence":0.9}],"relations":[]})"));
  // A stretch that is spent at once: one item per turn.
  RelatePass pass(world_.access(), relate_config_, std::chrono::milliseconds(0));
  auto nodes = [&] {
    return vesk_store::testing::connection_of(store()).one<std::int64_t>("SELECT COUNT(*) FROM nodes").value().value_or(-1);
  };
  std::vector<std::int64_t> seen;
  const auto lines = run_until_idle([&] { pass.start(*daemon_, now()); },
                                    [&] {
                                      pass.collect(*daemon_, now());
                                      if (nodes() > 0 && (seen.empty() || seen.back() != nodes())) seen.push_back(nodes());
                                    },
                                    [&] { return pass.running(); });
  EXPECT_EQ(seen, (std::vector<std::int64_t>{1, 2, 3}));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("[veskd] relations: 1 frame(s), 1 line(s) \u00b7 model returned 3 entit(ies)"))
      << lines[0];
  EXPECT_TRUE(store().frames_unread_by(kName, 64).value().empty());
}

TEST_F(RelatePassTest, FailuresBackOffDoublingAndASuccessResetsTheWait) {
  frame(5000, {"Alice Wong reviews the design doc"});
  const std::vector<std::chrono::seconds> waits = {120s, 240s, 480s, 900s, 900s};
  for (const auto wait : waits) {
    SCOPED_TRACE(wait.count());
    fake_.reply_json(R"({"error":"overloaded"})", 529);
    const auto lines = run_pass();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].starts_with("[veskd] relation extraction failed: ")) << lines[0];
    EXPECT_EQ(lines[1], "[veskd] relations: next attempt in " + std::to_string(wait.count()) + "s");
    EXPECT_EQ(steps().relate.backoff(), wait);
    // Held off until the wait has passed; the frame stays unread for the next attempt.
    const auto before = fake_.request_count();
    EXPECT_TRUE(lines_of([&] { steps().relate.start(*daemon_, now()); }).empty());
    EXPECT_FALSE(steps().relate.running());
    EXPECT_EQ(fake_.request_count(), before);
    clock_.sleep(wait);
    EXPECT_EQ(store().frames_unread_by(kName, 64).value().size(), 1u);
  }
  fake_.reply_json(text_reply(R"(],"relations":[]})"));
  const auto lines = run_pass();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(steps().relate.backoff(), 60s);
  EXPECT_FALSE(steps().relate.not_before());
}

}  // namespace
}  // namespace vesk_daemon::testing
