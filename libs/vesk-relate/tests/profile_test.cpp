// The work profile: what is sent, how claims cite, what is refused and what the budget cuts.

#include "vesk_relate/profile.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "golden_prompts.h"
#include "relate_fake.h"
#include "vesk_testing/fake_http.h"

namespace vesk_relate::profile {
namespace {

using namespace vesk_relate::testing;
using vesk_testing::FakeHttp;
using vesk_types::NodeId;

const std::vector<Fact> kFacts = {
    {"alpha", "project", NodeId{3}, 9},
    {"Bob Smith", "person", NodeId{1}, 4},
    {"ship v2 (beta)", "task", NodeId{2}, 2},
};

// A full reply (prefill restored) with these claims.
std::string claims(std::vector<nlohmann::json> array) { return nlohmann::json{{"claims", std::move(array)}}.dump(); }

nlohmann::json claim(std::string text, std::vector<nlohmann::json> cites) {
  return {{"text", std::move(text)}, {"cites", std::move(cites)}};
}

TEST(ProfileParse, CitationsResolveWithoutCaseOrBlanksAndWithTheirParenthesis) {
  const auto outcome = parse(claims({
                                 claim("Builds alpha.", {"  ALPHA "}),
                                 claim("Works with Bob.", {"bob smith (person, 4 sources)"}),
                                 claim("Ships v2.", {"Ship V2 (beta)"}),
                                 claim("Ships v2 again.", {"ship v2 (beta) (task, 2 sources)"}),
                             }),
                             kFacts);
  ASSERT_TRUE(outcome.written);
  EXPECT_EQ(outcome.written->body, "Builds alpha. Works with Bob. Ships v2. Ships v2 again.");
  EXPECT_EQ(outcome.written->cited, (std::vector<NodeId>{NodeId{1}, NodeId{2}, NodeId{3}}));
  EXPECT_EQ(outcome.written->accepted, 4u);
  EXPECT_EQ(outcome.written->refused, 0u);
  EXPECT_EQ(outcome.written->cut, 0u);
  EXPECT_TRUE(outcome.refused.empty());
}

TEST(ProfileParse, EveryRefusalKeepsWhatItCan) {
  const auto outcome = parse(claims({
                                 "not an object",
                                 {{"text", 5}, {"cites", {"alpha"}}},
                                 {{"text", " No cites. "}},
                                 {{"text", "Cites not an array."}, {"cites", "alpha"}},
                                 claim("   ", {"alpha"}),
                                 claim("Empty cites.", {}),
                                 claim(" Unknown. ", {"alpha", " Gamma ", "also unknown"}),
                                 claim("Not a string.", {"alpha", 7}),
                                 claim("Fine.", {"alpha"}),
                             }),
                             kFacts);
  const std::vector<Refused> expected = {
      {"", std::nullopt},
      {"", std::nullopt},
      {"No cites.", std::nullopt},
      {"Cites not an array.", std::nullopt},
      {"", std::nullopt},
      {"Empty cites.", std::nullopt},
      {"Unknown.", " Gamma "},  // the first unknown citation, exactly as written
      {"Not a string.", ""},
  };
  EXPECT_EQ(outcome.refused, expected);
  ASSERT_TRUE(outcome.written);
  EXPECT_EQ(outcome.written->body, "Fine.");
  // The known citation of a refused claim is not cited.
  EXPECT_EQ(outcome.written->cited, (std::vector<NodeId>{NodeId{3}}));
  EXPECT_EQ(outcome.written->refused, 8u);
  EXPECT_EQ(outcome.written->accepted, 1u);
}

TEST(ProfileParse, TheBodyStaysWithinItsBudget) {
  const std::string b300(300, 'a'), b200(200, 'b'), b100(100, 'c'), b700(700, 'd');
  {
    // 300 + 1 + 200 = 501 bytes; with the third, 502 + 100 = 602.
    const auto outcome = parse(claims({claim(b300, {"alpha"}), claim(b200, {"alpha"}), claim(b100, {"alpha"})}), kFacts);
    ASSERT_TRUE(outcome.written);
    EXPECT_EQ(outcome.written->body, b300 + " " + b200);
    EXPECT_EQ(outcome.written->cut, 1u);
    EXPECT_EQ(outcome.written->accepted, 2u);
  }
  {
    // A first claim of 700 bytes is taken alone; the next claim that resolves ends the loop, and
    // it and everything after it are cut, whatever they cite. A refusal before it stays.
    const auto outcome = parse(claims({claim(b700, {"alpha"}), claim("Refused.", {"nobody"}), claim("x", {"Bob Smith"}),
                                       claim("y", {"nobody"}), "junk"}),
                               kFacts);
    ASSERT_TRUE(outcome.written);
    EXPECT_EQ(outcome.written->body, b700);
    EXPECT_EQ(outcome.written->cited, (std::vector<NodeId>{NodeId{3}}));
    EXPECT_EQ(outcome.written->cut, 3u);
    EXPECT_EQ(outcome.written->refused, 1u);
    EXPECT_EQ(outcome.refused, (std::vector<Refused>{{"Refused.", "nobody"}}));
  }
  {
    // The budget counts bytes: two claims of 93 three-byte characters make 559 bytes, and a third
    // of one character would make 561, though the body holds only 188 characters.
    std::string wide;
    for (int i = 0; i < 93; ++i) wide += "\u20ac";
    const auto outcome = parse(claims({claim(wide, {"alpha"}), claim(wide, {"alpha"}), claim("z", {"alpha"})}), kFacts);
    ASSERT_TRUE(outcome.written);
    EXPECT_EQ(outcome.written->body.size(), 559u);
    EXPECT_EQ(outcome.written->accepted, 2u);
    EXPECT_EQ(outcome.written->cut, 1u);
  }
}

TEST(ProfileParse, DuplicatesAndCaseCollisions) {
  const std::vector<Fact> facts = {{"Alpha", "project", NodeId{1}, 5}, {"alpha", "repo", NodeId{2}, 3}};
  const auto outcome = parse(claims({claim("One.", {"ALPHA"}), claim("Two.", {"alpha", "Alpha"})}), facts);
  ASSERT_TRUE(outcome.written);
  // The later fact of the same key is the one citations resolve to; one entry per node.
  EXPECT_EQ(outcome.written->cited, (std::vector<NodeId>{NodeId{2}}));
}

TEST(ProfileParse, NoClaimsArrayOrOnlyRefusals) {
  for (const std::string reply : {"", "prose", R"({"claims":{}})", R"({"other":[]})"}) {
    const auto outcome = parse(reply, kFacts);
    EXPECT_FALSE(outcome.written) << reply;
    EXPECT_TRUE(outcome.refused.empty()) << reply;
  }
  const auto outcome = parse(claims({claim("A.", {"nobody"}), claim("B.", {})}), kFacts);
  EXPECT_FALSE(outcome.written);
  EXPECT_EQ(outcome.refused.size(), 2u);
}

TEST(ProfileWrite, NoFactsMakesNoRequest) {
  FakeHttp fake;
  const auto outcome = write(config_for(fake), kKey, {}, std::vector<Link>{{"a", "owns", "b"}});
  ASSERT_TRUE(outcome);
  EXPECT_FALSE(outcome->written);
  EXPECT_TRUE(outcome->refused.empty());
  EXPECT_EQ(fake.request_count(), 0u);
}

TEST(ProfileWrite, SendsTheThingsAndConnectionsAndReadsTheClaims) {
  FakeHttp fake;
  fake.reply_json(text_reply(R"({"text":"Builds alpha.","cites":["alpha"]},{"text":"Guess.","cites":["zeta"]}]})"));
  const std::vector<Link> links = {{"Bob Smith", "works_on", "alpha"}, {"alpha", "depends_on", "ship v2 (beta)"}};
  const auto outcome = write(config_for(fake), kKey, kFacts, links);
  ASSERT_TRUE(outcome) << outcome.error().message();

  const auto requests = fake.requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto body = nlohmann::json::parse(requests[0].body);
  EXPECT_EQ(body["messages"][0]["content"],
            golden_profile("- alpha (project, 9 sources)\n- Bob Smith (person, 4 sources)\n- ship v2 (beta) (task, 2 sources)\n",
                           "- Bob Smith works_on alpha\n- alpha depends_on ship v2 (beta)\n"));
  EXPECT_EQ(body["messages"][1]["content"], "{\"claims\":[");
  EXPECT_EQ(requests[0].header("x-api-key"), std::string(kKey));
  EXPECT_EQ(requests[0].path, "/v1/messages");

  ASSERT_TRUE(outcome->written);
  EXPECT_EQ(outcome->written->body, "Builds alpha.");
  EXPECT_EQ(outcome->refused, (std::vector<Refused>{{"Guess.", "zeta"}}));
}

TEST(ProfileWrite, NoLinksLeaveTheConnectionsEmpty) {
  FakeHttp fake;
  fake.reply_json(text_reply("]}"));
  ASSERT_TRUE(write(config_for(fake), kKey, std::span(kFacts).first(1), {}));
  const auto body = nlohmann::json::parse(fake.requests().at(0).body);
  EXPECT_EQ(body["messages"][0]["content"], golden_profile("- alpha (project, 9 sources)\n", ""));
}

TEST(ProfileWrite, LabelsThatWouldNeedAPlaceholderAreNotSent) {
  FakeHttp fake;
  fake.reply_json(text_reply(R"({"text":"Uses the key.","cites":["AKIAIOSFODNN7EXAMPLE"]}]})"));
  const std::string token = "ghp_" + std::string(36, 'q');
  const std::vector<Fact> facts = {
      {"alpha", "project", NodeId{3}, 9},
      {"AKIAIOSFODNN7EXAMPLE", "file", NodeId{4}, 3},
      {"deploy with " + token, "task", NodeId{5}, 2},
  };
  const std::vector<Link> links = {{"alpha", "mentions", "AKIAIOSFODNN7EXAMPLE"}, {"alpha", "owns", "ops"}};
  const auto outcome = write(config_for(fake), kKey, facts, links);
  ASSERT_TRUE(outcome);
  const std::string& body = fake.requests().at(0).body;
  EXPECT_EQ(body.find("AKIA"), std::string::npos);
  EXPECT_EQ(body.find("ghp_"), std::string::npos);
  EXPECT_EQ(body.find("[redacted"), std::string::npos);
  EXPECT_NE(body.find("- alpha (project, 9 sources)\\n\\nConnections between them:\\n- alpha owns ops\\n"), std::string::npos);
  // A claim citing a label that was left out cannot resolve.
  EXPECT_FALSE(outcome->written);
  EXPECT_EQ(outcome->refused, (std::vector<Refused>{{"Uses the key.", "AKIAIOSFODNN7EXAMPLE"}}));

  // With every fact left out nothing is sent.
  const auto none = write(config_for(fake), kKey, std::span(facts).subspan(1), links);
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->written);
  EXPECT_EQ(fake.request_count(), 1u);
}

TEST(ProfileWrite, FailuresComeBackUnchanged) {
  FakeHttp fake;
  fake.reply_json(R"({"stop_reason":"refusal","content":[]})");
  const auto outcome = write(config_for(fake), kKey, kFacts, {});
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().message(), "unexpected reply: the model declined this batch (stop_reason: refusal)");
  fake.reply_json("{}", 529);
  EXPECT_EQ(write(config_for(fake), kKey, kFacts, {}).error().message(), "network: HTTP 529");
}

}  // namespace
}  // namespace vesk_relate::profile
