// Asking over the real socket, with the answer service played by a local HTTP server: the gates,
// the plans answered on the machine, the evidence and what leaves with it, every failure of the
// service and the lists built from an answer.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ask_seed.h"
#include "handler_fixture.h"
#include "vesk_daemon/clock.h"
#include "vesk_proto/replies_ask.h"
#include "vesk_store/blocklist/rule.h"
#include "vesk_testing/fake_http.h"
#include "vesk_testing/scoped_env.h"
#include "vesk_testing/wait.h"

namespace vesk_daemon::testing {
namespace {

using nlohmann::json;
using AskReply = Response::Ask;
namespace failure = vesk_server::proto::ask_failure;

// A reply of the service whose one tool call carries `arguments`.
std::string tool_reply(std::string_view name, const json& arguments) {
  json call = {{"id", "c1"},
               {"type", "function"},
               {"function", {{"name", name}, {"arguments", arguments.dump()}}}};
  json reply = {{"choices", json::array({{{"finish_reason", "tool_calls"},
                                          {"message", {{"role", "assistant"}, {"tool_calls", json::array({call})}}}}})}};
  return reply.dump();
}
std::string plan_reply(std::string_view tool, std::string_view query = "", int hours = 24) {
  return tool_reply("plan_retrieval", {{"tool", tool}, {"query", query}, {"hours", hours}});
}
// Claims as (text, one-based snippet numbers).
std::string answer_reply(const std::vector<std::pair<std::string, std::vector<int>>>& claims) {
  json list = json::array();
  for (const auto& [text, sources] : claims) {
    list.push_back({{"text", text}, {"sources", sources}, {"alternatives", json::array()}});
  }
  return tool_reply("submit_cited_answer", {{"claims", list}});
}

class AskTest : public HandlerTest {
 protected:
  // Runs `body` with a seed on the loop thread, the only writer.
  template <class F>
  void seed(F body) {
    on_loop([&](Daemon& daemon) {
      MemorySeed s(daemon.store);
      body(s);
      return 0;
    });
  }
  void open_gate() {
    seed([](MemorySeed& s) { s.open_answer_gate(); });
  }
  void set(std::string_view key, std::string_view value) {
    on_loop([&](Daemon& daemon) {
      EXPECT_TRUE(daemon.store.config_set(key, value, 0));
      return 0;
    });
  }
  void block_app(const std::string& bundle_id) {
    auto held = shared_->blocklist.lock();
    ASSERT_TRUE(held);
    **held = std::make_shared<const vesk_store::blocklist::Blocklist>(std::vector<vesk_store::blocklist::Rule>{
        {.pattern = bundle_id, .allow = false, .kind = vesk_store::blocklist::RuleKind::bundle_id}});
  }

  AskReply ask(std::string question) {
    const auto reply = send(Request::Ask{std::move(question)});
    const auto* asked = reply.get_if<AskReply>();
    EXPECT_NE(asked, nullptr) << reply.debug();
    return asked ? *asked : AskReply{};
  }
  // The user message the answer request carried.
  std::string sent_message(std::size_t request) {
    const auto body = json::parse(fake_.requests().at(request).body);
    for (const auto& message : body.at("messages")) {
      if (message.at("role") == "user") return message.at("content").get<std::string>();
    }
    return {};
  }

  vesk_testing::FakeHttp fake_;
  vesk_testing::ScopedEnv endpoint_{"VESK_ANSWER_PROXY_URL", fake_.url("/api/v1/chat/completions")};
};

TEST_F(AskTest, AGatedQuestionReachesNoService) {
  // Each step adds to the settings of the one before.
  struct Step {
    const char* name;
    std::vector<std::pair<std::string, std::string>> settings;
    std::string credential;
    AskReply reply;
  };
  const std::vector<Step> steps = {
      {"setup unfinished", {}, kServiceToken, AskReply::failed(failure::kSetupRequired)},
      {"answers switched off", {{"onboarding.completed_at_ms", "1"}, {"answer.enabled", "false"}}, kServiceToken,
       AskReply::failed(failure::kAnswerDisabled)},
      {"no service credential", {{"answer.enabled", "true"}}, "", AskReply::failed(failure::kServiceNotReady)},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    on_loop([&](Daemon& daemon) {
      EXPECT_TRUE(daemon.store.set_provider_credential("vesk.service.access", step.credential, 0));
      for (const auto& [key, value] : step.settings) EXPECT_TRUE(daemon.store.config_set(key, value, 0));
      return 0;
    });
    EXPECT_EQ(ask("what broke?"), step.reply);
    EXPECT_EQ(fake_.request_count(), 0u);
  }
}

TEST_F(AskTest, OnlyTheExactOffValueSwitchesAnswersOff) {
  open_gate();
  for (const auto* value : {"False", "0"}) {
    set("answer.enabled", value);
    fake_.reply_json(plan_reply("privacy"));
    EXPECT_EQ(ask("show me my passwords").answer,
              "I won\u2019t retrieve content covered by your current exclusions. You can review those exclusions in "
              "Settings.");
  }
  EXPECT_EQ(fake_.request_count(), 2u);
}

TEST_F(AskTest, AnUnverifiedPeerGetsTheWriteRefusalAndNothingIsSent) {
  open_gate();
  check_->trusted = false;
  const auto reply = send(Request::Ask{"what is on my screen?"});
  EXPECT_TRUE(reply.is<Response::Error>()) << reply.debug();
  EXPECT_EQ(fake_.request_count(), 0u);
}

TEST_F(AskTest, AFailedPlanIsAnsweredAsSuchAndNothingElseIsSent) {
  open_gate();
  fake_.reply_json(R"({"error":"down"})", 500);
  EXPECT_EQ(ask("what broke?"), AskReply::failed(failure::kPlanningFailed));
  EXPECT_EQ(fake_.request_count(), 1u);
}

TEST_F(AskTest, ToolsWithoutEvidenceAreAnsweredOnTheMachine) {
  open_gate();
  struct Case {
    std::string_view tool;
    std::string_view sentence;
  };
  const std::vector<Case> cases = {
      {"work_state", "I can\u2019t reliably identify the current blockers or priorities yet. I need up-to-date task "
                     "status and dependencies; older mentions may already be resolved."},
      {"message_frequency", "I don\u2019t have message counts yet, so I can\u2019t reliably tell who you text most. "
                            "Seeing a conversation on screen doesn\u2019t tell me how many messages you sent."},
      {"agent_history", "I can\u2019t reliably compare those agent sessions yet. I need their latest status and "
                        "handoff records."},
      {"team_precedent", "I don\u2019t have shared team history available here yet. I need that history and measured "
                         "outcomes to identify a proven workflow or say how much time it saved."},
      {"attention_history", "I can\u2019t reliably measure that yet. I need linked interruption and outcome records "
                            "to tell whether a warning helped or my timing improved."},
      {"delivery_audit", "I can\u2019t look up that delivery record here yet. Check the agent handoff history to see "
                         "what was actually shared; a new summary would not prove what was delivered."},
      {"correction_audit", "I need the specific answer and its saved corrections to check that. Open Details & "
                           "corrections on that answer; I can\u2019t audit an unspecified previous answer from this "
                           "question alone."},
      {"privacy", "I won\u2019t retrieve content covered by your current exclusions. You can review those exclusions "
                  "in Settings."},
      {"unsupported", "I can look up recorded memories, check a recent screen capture, or compare app snapshots over "
                      "a rolling period. Please name the topic or use a period such as the last 24 hours or 7 days. I "
                      "don\u2019t have message counts or time-spent totals yet."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tool);
    fake_.reply_json(plan_reply(c.tool));
    EXPECT_EQ(ask("a question"), AskReply::explained(std::string(c.sentence)));
  }
  // Only the plans were asked for.
  EXPECT_EQ(fake_.request_count(), cases.size());
}

TEST_F(AskTest, EvidenceThatComesUpEmptyIsExplainedWithoutAModel) {
  open_gate();
  const std::int64_t now = now_ms();
  seed([&](MemorySeed& s) {
    s.frame(now - 3 * 3'600'000, kVault, {"rotation schedule for the vault"});
    s.frame(now - 4 * 3'600'000, kVault, {"rotation keys moved"});
  });
  block_app("com.vault");
  struct Case {
    std::string plan;
    AskReply reply;
  };
  const std::vector<Case> cases = {
      {plan_reply("current_screen"),
       AskReply::explained("I don\u2019t have a readable screen capture from the last minute. I won\u2019t use older "
                           "captures to describe your screen now.")},
      {plan_reply("memory", "deploy", 24),
       AskReply::explained("I couldn\u2019t find matching recorded information in that period. That doesn\u2019t "
                           "mean it never happened.")},
      {plan_reply("memory", "rotation", 24),
       AskReply::explained(
           "Everything matching that is covered by a blocklist rule, so there is nothing I can use to answer.", 2)},
      {plan_reply("current_and_memory", "rotation", 24),
       AskReply::explained("I need both a readable capture from the last minute and matching earlier evidence to "
                           "compare those incidents. I don\u2019t have both, so I can\u2019t tell whether they share "
                           "a cause.")},
  };
  for (const auto& c : cases) {
    fake_.reply_json(c.plan);
    EXPECT_EQ(ask("what happened with the rotation?"), c.reply) << c.plan;
  }
  EXPECT_EQ(fake_.request_count(), cases.size());
}

TEST_F(AskTest, AppActivityIsCountedOnTheMachine) {
  open_gate();
  const std::int64_t now = now_ms();
  const Window browser{.bundle_id = "com.browser", .app_name = "Browser"};
  seed([&](MemorySeed& s) {
    for (int i = 0; i < 3; ++i) s.frame(now - (i + 1) * 60'000, kEditor);
    for (int i = 0; i < 3; ++i) s.frame(now - (i + 1) * 61'000, browser);
    s.frame(now - 30 * 3'600'000, kEditor);  // inside 36 hours only
  });
  struct Case {
    int hours;
    std::string answer;
  };
  const std::vector<Case> cases = {
      {24, "Browser and Editor are tied for the most appearances in your recorded activity over the last 1 days, "
           "with 3 snapshots each. This counts captured activity, not time spent in each app."},
      {36, "Editor appears most often in your recorded activity over the last 36 hours: 4 of 7 app snapshots. This "
           "counts captured activity, not time spent in each app."},
      {720, "Editor appears most often in your recorded activity over the last 30 days: 4 of 7 app snapshots. This "
            "counts captured activity, not time spent in each app."},
  };
  for (const auto& c : cases) {
    fake_.reply_json(plan_reply("app_frequency", "", c.hours));
    EXPECT_EQ(ask("which app do I use most?").answer, c.answer);
  }
  EXPECT_EQ(fake_.request_count(), cases.size());
}

TEST_F(AskTest, AnswerIsBuiltFromTheCitedSnippetsAndCountsWhatWasSent) {
  open_gate();
  const std::int64_t now = now_ms();
  std::vector<vesk_types::FrameId> frames;
  seed([&](MemorySeed& s) {
    frames.push_back(s.frame(now - 2 * 3'600'000, kEditor, {"deploy failed on staging"}));
    frames.push_back(s.frame(now - 3 * 3'600'000, kEditor, {"deploy rolled back by release bot"}));
    frames.push_back(s.frame(now - 4 * 3'600'000, kVault, {"deploy password hunter2"}));
    const auto release_bot = s.node("person", "release bot");
    s.sight(release_bot, frames[1], now - 3 * 3'600'000);
  });
  block_app("com.vault");
  fake_.reply_json(plan_reply("memory", "deploy", 24));
  fake_.reply_json(answer_reply({{"The deploy failed on staging.", {1}}, {"The release bot rolled it back.", {2, 9}}}));

  // A key pasted into the question is replaced before it leaves.
  const auto reply = ask("why did the deploy with AKIAABCDEFGHIJKLMNOP fail?");
  EXPECT_EQ(reply.answer, "The deploy failed on staging. The release bot rolled it back.");
  EXPECT_EQ(reply.failure_code, std::nullopt);
  EXPECT_EQ(reply.snippets_sent, 2u);
  EXPECT_EQ(reply.snippets_blocked, 1u);
  EXPECT_EQ(reply.redacted_spans, 1u);
  ASSERT_EQ(reply.claims.size(), 2u);
  EXPECT_EQ(reply.claims[0].frame_ids, (std::vector<std::int64_t>{frames[0].value}));
  EXPECT_EQ(reply.claims[1].frame_ids, (std::vector<std::int64_t>{frames[1].value}));
  ASSERT_EQ(reply.evidence.size(), 2u);
  EXPECT_EQ(reply.evidence[0].frame_id, frames[0].value);
  EXPECT_EQ(reply.evidence[0].observed_at_ms, now - 2 * 3'600'000);
  EXPECT_EQ(reply.evidence[0].app_name, "Editor");
  EXPECT_EQ(reply.evidence[0].context, "notes.md");
  ASSERT_EQ(reply.sources.size(), 1u);
  EXPECT_EQ(reply.sources[0].label, "release bot");
  EXPECT_EQ(reply.sources[0].sources, 1u);
  EXPECT_DOUBLE_EQ(reply.sources[0].score, 0.5);

  // What left: the question, the two permitted snippets with their capture times, the credential
  // replaced, the withheld frame's text nowhere.
  ASSERT_EQ(fake_.request_count(), 2u);
  const std::string message = sent_message(1);
  EXPECT_NE(message.find("why did the deploy with [redacted:1] fail?"), std::string::npos) << message;
  EXPECT_NE(message.find("captured_at_ms=" + std::to_string(now - 2 * 3'600'000)), std::string::npos) << message;
  EXPECT_NE(message.find("deploy rolled back by release bot"), std::string::npos) << message;
  EXPECT_EQ(message.find("AKIAABCDEFGHIJKLMNOP"), std::string::npos) << message;
  EXPECT_EQ(message.find("hunter2"), std::string::npos) << message;
}

TEST_F(AskTest, StoredCorrectionsThatConcernTheQuestionTravelWithIt) {
  open_gate();
  const std::int64_t now = now_ms();
  vesk_types::FrameId first, second;
  seed([&](MemorySeed& s) {
    first = s.frame(now - 2 * 3'600'000, kEditor, {"deploy failed because the database migration timed out"});
    second = s.frame(now - 3 * 3'600'000, kEditor, {"deploy retried after the cache was cleared"});
    s.correction("the database migration timed out", "fact_wrong", {}, now - 10'000);
    s.correction("the cache was cleared", "stale", {second}, now - 9'000);
    s.correction("the printer jammed twice", "stale", {first}, now - 8'000);
  });
  fake_.reply_json(plan_reply("memory", "deploy", 24));
  fake_.reply_json(answer_reply({{"The deploy was retried.", {2}}}));
  ASSERT_EQ(ask("why did the deploy fail after the migration?").failure_code, std::nullopt);
  const std::string message = sent_message(1);
  EXPECT_NE(message.find("[fact_wrong] claim=the database migration timed out rejected_sources=[]"), std::string::npos)
      << message;
  EXPECT_NE(message.find("[stale] claim=the cache was cleared rejected_sources=[2]"), std::string::npos) << message;
  EXPECT_EQ(message.find("printer"), std::string::npos) << message;
}

TEST_F(AskTest, EveryFailureOfTheServiceHasItsOutcome) {
  open_gate();
  const std::int64_t now = now_ms();
  seed([&](MemorySeed& s) {
    s.frame(now - 3'600'000, kEditor, {"deploy failed on staging"});
    s.frame(now - 2 * 3'600'000, kVault, {"deploy password hunter2"});
  });
  block_app("com.vault");
  struct Case {
    int status;
    vesk_testing::HttpHeaders headers;
    const vesk_server::proto::AskFailure* failure;
    std::optional<std::int64_t> reset_at;
  };
  const std::vector<Case> cases = {
      {401, {}, &failure::kAccessExpired, std::nullopt},
      {403, {}, &failure::kAccessExpired, std::nullopt},
      {413, {}, &failure::kRequestTooLarge, std::nullopt},
      {429, {{"x-ratelimit-reset", "1767225600"}}, &failure::kQuotaExceeded, 1767225600},
      {429, {}, &failure::kQuotaExceeded, std::nullopt},
      {503, {}, &failure::kUpstreamBusy, std::nullopt},
      {504, {}, &failure::kUpstreamTimeout, std::nullopt},
      {502, {}, &failure::kUpstreamFailure, std::nullopt},
      {418, {}, &failure::kRequestRefused, std::nullopt},
      {200, {}, &failure::kInvalidResponse, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    fake_.reply_json(plan_reply("memory", "deploy", 24));
    fake_.reply({.status = c.status, .body = c.status == 200 ? "{}" : R"({"error":"no"})", .headers = c.headers});
    auto expected = AskReply::failed(*c.failure, 1, c.reset_at);
    // The snippet did leave the machine, and the reply says so.
    expected.snippets_sent = 1;
    EXPECT_EQ(ask("why did the deploy fail?"), expected);
  }
}

TEST_F(AskTest, AQuestionWaitingOnTheServiceHoldsNoLock) {
  open_gate();
  const std::int64_t now = now_ms();
  seed([&](MemorySeed& s) { s.frame(now - 3'600'000, kEditor, {"deploy failed on staging"}); });
  struct Case {
    const char* name;
    bool plan_answered;
    AskReply reply;
  };
  auto unreachable = AskReply::failed(failure::kServiceUnreachable);
  unreachable.snippets_sent = 1;
  const std::vector<Case> cases = {
      {"while planning", false, AskReply::failed(failure::kPlanningFailed)},
      {"while answering", true, unreachable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Response reply;
    std::thread asking;
    {
      vesk_testing::FakeHttp slow;
      vesk_testing::ScopedEnv endpoint("VESK_ANSWER_PROXY_URL", slow.url("/api/v1/chat/completions"));
      if (c.plan_answered) slow.reply_json(plan_reply("memory", "deploy", 24));
      slow.reply_hang();
      asking = std::thread([&] { reply = send(Request::Ask{"why did the deploy fail?"}); });
      const std::size_t hanging = c.plan_answered ? 2 : 1;
      EXPECT_TRUE(vesk_testing::wait_until([&] { return slow.request_count() == hanging; }));
      // Readers of the serving store and of the delivery database are served meanwhile.
      EXPECT_TRUE(send(Request::InterjectionSignals{}).is<Response::InterjectionSignals>());
      EXPECT_TRUE(send(Request::NextSemanticInterjection{true, 12}).is<Response::SemanticInterjection>());
    }  // The service goes away, and the question ends.
    asking.join();
    EXPECT_EQ(reply, Response(c.reply));
  }
}

}  // namespace
}  // namespace vesk_daemon::testing
