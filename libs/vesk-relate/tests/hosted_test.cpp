// The hosted relation extractor end to end against the fake provider.

#include "vesk_relate/hosted/hosted.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "golden_prompts.h"
#include "relate_fake.h"
#include "vesk_testing/fake_http.h"

namespace vesk_relate::hosted {
namespace {

using namespace vesk_relate::testing;
using vesk_testing::FakeHttp;
using vesk_types::FrameId;

// The prompt and prefill the fake received in its one request.
struct Sent {
  std::string prompt;
  std::string prefill;
};
Sent sent(const FakeHttp& fake) {
  const auto requests = fake.requests();
  EXPECT_EQ(requests.size(), 1u);
  const auto body = nlohmann::json::parse(requests.at(0).body);
  return {body["messages"][0]["content"], body["messages"][1]["content"]};
}

Batch batch_of(std::vector<Batch::Item> items) { return Batch::build(items).value(); }

TEST(HostedCreate, BlankOrControlKeysGiveNoExtractor) {
  for (std::string key : {"", "   ", "\t\n", "\u3000", "sk-ant\nx", "sk\x7f"}) EXPECT_FALSE(Hosted::create({}, key)) << key;
  const auto hosted = Hosted::create({}, "  sk-ant-key  ");
  ASSERT_TRUE(hosted);
  EXPECT_EQ(hosted->key(), "  sk-ant-key  ");  // kept untrimmed
  EXPECT_EQ(hosted->name(), "relations-hosted-2");
  EXPECT_EQ(hosted->config().url, "https://api.anthropic.com/v1/messages");
  EXPECT_EQ(hosted->config().model, "claude-haiku-4-5");
  EXPECT_EQ(hosted->config().timeout_secs, 60u);
  EXPECT_EQ(hosted->config().min_confidence, 0.8);
  EXPECT_EQ(hosted->config().max_tokens, 2400u);
}

TEST(HostedExtract, SendsThePromptWithNumberedRedactedTexts) {
  FakeHttp fake;
  fake.reply_json(text_reply(R"({"label":"Alice","kind":"person","confidence":0.9}],"relations":[]})"));
  const auto hosted = Hosted::create(config_for(fake), std::string(kKey)).value();
  const std::string token = "ghp_" + std::string(36, 'x');
  const Batch batch = batch_of({{FrameId{7}, "Alice reviews the\ndesign doc"}, {FrameId{9}, "export T=" + token}});

  const auto result = hosted.extract_counted(batch);
  ASSERT_TRUE(result) << result.error().message();
  const Sent s = sent(fake);
  EXPECT_EQ(s.prompt, std::string(kGoldenRelationHead) + "1. Alice reviews the\ndesign doc\n2. export T=[redacted:1]\n");
  EXPECT_EQ(s.prefill, "{\"entities\":[");
  EXPECT_EQ(fake.requests()[0].body.find(token), std::string::npos);
  EXPECT_EQ(fake.requests()[0].header("x-api-key"), std::string(kKey));

  EXPECT_EQ(result->first.entities, (std::vector<Entity>{{"Alice", "person", Lifecycle::Open, 0.9}}));
  EXPECT_EQ(result->second, (ParseDrops{.entities_seen = 1}));
}

TEST(HostedExtract, CountsWhatTheReplyThrewAway) {
  FakeHttp fake;
  fake.reply_json(text_reply(
      R"({"label":"A","kind":"task","confidence":0.9},{"label":"B","kind":"task","confidence":0.5}],)"
      R"("relations":[{"src":"A","dst":"A","relation":"owns","confidence":0.9},{"src":1},)"
      R"({"src":"A","dst":"C","relation":"depends-on","confidence":0.85}]})"));
  const auto hosted = Hosted::create(config_for(fake), std::string(kKey)).value();
  const auto result = hosted.extract_counted(batch_of({{FrameId{1}, "A and C"}}));
  ASSERT_TRUE(result);
  ASSERT_EQ(result->first.relations.size(), 1u);
  EXPECT_EQ(result->first.relations[0].relation, "depends_on");
  EXPECT_EQ(result->second, (ParseDrops{.relations_seen = 3,
                                        .relations_malformed = 1,
                                        .relations_degenerate = 1,
                                        .relations_below_confidence = 0,
                                        .entities_seen = 2,
                                        .entities_rejected = 1}));
}

TEST(HostedExtract, AnEmptyBatchMakesNoRequest) {
  FakeHttp fake;
  const auto hosted = Hosted::create(config_for(fake), std::string(kKey)).value();
  const auto counted = hosted.extract_counted(Batch{});
  ASSERT_TRUE(counted);
  EXPECT_EQ(counted->first, Extraction{});
  EXPECT_EQ(counted->second, ParseDrops{});
  EXPECT_TRUE(hosted.extract(Batch{}));
  EXPECT_EQ(fake.request_count(), 0u);
}

TEST(HostedExtract, VerboseGivesTheRawReplyAndAsksEvenForAnEmptyBatch) {
  FakeHttp fake;
  const std::string raw = R"({"label":"A","kind":"task","confidence":0.9}],"relations":[]})";
  fake.reply_json(text_reply(raw));
  const auto hosted = Hosted::create(config_for(fake), std::string(kKey)).value();
  const auto verbose = hosted.extract_verbose(Batch{});
  ASSERT_TRUE(verbose);
  EXPECT_EQ(verbose->first, raw);  // without the prefill
  ASSERT_EQ(verbose->second.entities.size(), 1u);
  EXPECT_EQ(sent(fake).prompt, kGoldenRelationHead);  // no numbered texts at all
}

TEST(HostedExtract, FailuresComeBackUnchanged) {
  FakeHttp fake;
  const auto hosted = Hosted::create(config_for(fake), std::string(kKey)).value();
  const Batch batch = batch_of({{FrameId{1}, "text"}});
  fake.reply_json("{}", 401);
  EXPECT_EQ(hosted.extract(batch).error().message(),
            "network: HTTP 401 \u2014 the stored relation key is not an Anthropic key. This tier moved providers; run "
            "`veskd relate-key`");
  fake.reply_json(R"({"stop_reason":"refusal"})");
  EXPECT_EQ(hosted.extract_counted(batch).error().message(),
            "unexpected reply: the model declined this batch (stop_reason: refusal)");
  fake.reply_json("not json");
  EXPECT_EQ(hosted.extract_verbose(batch).error().message(), "unexpected reply: not JSON");
}

TEST(HostedExtract, ProseInsteadOfJsonIsAnEmptyExtraction) {
  FakeHttp fake;
  fake.reply_json(text_reply("I could not find anything worth reporting."));
  const auto hosted = Hosted::create(config_for(fake), std::string(kKey)).value();
  const auto result = hosted.extract_counted(batch_of({{FrameId{1}, "text"}}));
  ASSERT_TRUE(result);
  // The prefill makes "{"entities":[I could ..." which even repair cannot read.
  EXPECT_EQ(result->first, Extraction{});
  EXPECT_EQ(result->second, ParseDrops{});
}

}  // namespace
}  // namespace vesk_relate::hosted
