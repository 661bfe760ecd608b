// The hosted label embedder against the fake provider: chunks, reassembly and every failure.

#include "vesk_embed/hosted.h"

#include <gtest/gtest.h>

#include <limits>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "vesk_testing/fake_http.h"

namespace vesk_embed::hosted {
namespace {

using nlohmann::json;
using vesk_testing::FakeHttp;
using vesk_testing::ScriptedReply;

constexpr std::string_view kKey = "fw_test_key";

Config config_for(const FakeHttp& fake, std::size_t dim = 4096) {
  Config config;
  config.url = fake.url("/inference/v1/embeddings");
  config.dim = dim;
  return config;
}

Hosted hosted_for(const FakeHttp& fake, std::size_t dim = 4096) {
  return Hosted::create(config_for(fake, dim), std::string(kKey)).value();
}

// A vector whose every number is `value`.
json vector_of(std::size_t dim, double value) { return json(std::vector<double>(dim, value)); }

json item(json index, json embedding) { return {{"index", std::move(index)}, {"embedding", std::move(embedding)}}; }

std::string data(std::vector<json> items) { return json{{"object", "list"}, {"data", std::move(items)}}.dump(); }

// The reply to a chunk of `first`..`first + n`: label i's vector holds the number i, listed in
// reverse index order so that only the index can put it back in place.
std::string numbered_reply(std::size_t first, std::size_t n, std::size_t dim) {
  std::vector<json> items;
  for (std::size_t i = n; i-- > 0;) items.push_back(item(i, vector_of(dim, static_cast<double>(first + i))));
  return data(std::move(items));
}

std::vector<std::string> labels(std::size_t n) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back("label " + std::to_string(i));
  return out;
}

TEST(EmbedHosted, DefaultsAndKeys) {
  for (std::string key : {"", "  ", "\t\n", "fw\r\nx", "fw\x01"}) EXPECT_FALSE(Hosted::create({}, key)) << key;
  const auto hosted = Hosted::create({}, " fw-key ");
  ASSERT_TRUE(hosted);
  EXPECT_EQ(hosted->model(), "accounts/fireworks/models/qwen3-embedding-8b");
  EXPECT_EQ(hosted->revision(), "fireworks-serverless-2026-08");
  EXPECT_EQ(hosted->dim(), 4096u);
  EXPECT_EQ(hosted->normalization(), "none");
  EXPECT_EQ(hosted->config().url, "https://api.fireworks.ai/inference/v1/embeddings");
  EXPECT_EQ(hosted->config().timeout_secs, 30u);
  EXPECT_EQ(hosted->config().chunk, 48u);
}

TEST(EmbedHosted, AHundredLabelsGoInChunksOf48And48And4) {
  FakeHttp fake;
  fake.reply_json(numbered_reply(0, 48, 4096));
  fake.reply_json(numbered_reply(48, 48, 4096));
  fake.reply_json(numbered_reply(96, 4, 4096));
  const auto all = labels(100);
  const auto vectors = hosted_for(fake).embed(all);
  ASSERT_TRUE(vectors) << vectors.error().message();
  ASSERT_EQ(vectors->size(), 100u);
  for (std::size_t i = 0; i < 100; ++i) {
    ASSERT_EQ((*vectors)[i].size(), 4096u);
    EXPECT_EQ((*vectors)[i].front(), static_cast<float>(i)) << i;
  }

  const auto requests = fake.requests();
  ASSERT_EQ(requests.size(), 3u);
  std::size_t first = 0;
  for (std::size_t r = 0; r < 3; ++r) {
    const std::size_t n = r < 2 ? 48 : 4;
    std::string expected = "{\"input\":[";
    for (std::size_t i = first; i < first + n; ++i) expected += (i > first ? ",\"" : "\"") + all[i] + "\"";
    expected += "],\"model\":\"accounts/fireworks/models/qwen3-embedding-8b\"}";
    EXPECT_EQ(requests[r].body, expected);
    EXPECT_EQ(requests[r].method, "POST");
    EXPECT_EQ(requests[r].path, "/inference/v1/embeddings");
    EXPECT_EQ(requests[r].header("Authorization"), "Bearer fw_test_key");
    EXPECT_EQ(requests[r].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[r].header_names(),
              (std::vector<std::string>{"Authorization", "Content-Length", "Content-Type", "Host"}));
    first += n;
  }
}

TEST(EmbedHosted, AnEmptyListMakesNoRequest) {
  FakeHttp fake;
  const auto vectors = hosted_for(fake).embed({});
  ASSERT_TRUE(vectors);
  EXPECT_TRUE(vectors->empty());
  EXPECT_EQ(fake.request_count(), 0u);
}

TEST(EmbedHosted, NumbersAreKeptAndEverythingElseSkipped) {
  FakeHttp fake;
  json embedding = vector_of(4096, 0.25);
  embedding.insert(embedding.begin() + 10, "not a number");
  embedding.push_back(nullptr);
  embedding[0] = 3;  // an integer is a number too
  embedding[1] = 1e300;  // beyond a float: an infinity, not an undefined conversion
  embedding[2] = -1e300;
  fake.reply_json(data({item(0, embedding)}));
  const auto vectors = hosted_for(fake).embed(labels(1));
  ASSERT_TRUE(vectors) << vectors.error().message();
  ASSERT_EQ(vectors->at(0).size(), 4096u);
  EXPECT_EQ(vectors->at(0)[0], 3.0f);
  EXPECT_EQ(vectors->at(0)[1], std::numeric_limits<float>::infinity());
  EXPECT_EQ(vectors->at(0)[2], -std::numeric_limits<float>::infinity());
  EXPECT_EQ(vectors->at(0)[10], 0.25f);
}

TEST(EmbedHosted, AReplyThatCannotBeUsedFailsWithItsReason) {
  struct Case {
    const char* name;
    std::string body;
    std::size_t labels;
    std::string message;
  };
  const std::size_t dim = 4;
  const std::vector<Case> cases = {
      {"not JSON", "{\"data\":", 1, "unexpected reply: not JSON"},
      {"two values", "{} {}", 1, "unexpected reply: not JSON"},
      {"a number out of range", data({item(0, vector_of(dim, 1))}).replace(0, 1, R"({"usage":17e671,)"), 1,
       "unexpected reply: not JSON"},
      {"no data", R"({"object":"list"})", 1, "unexpected reply: no data array"},
      {"data not an array", R"({"data":{}})", 1, "unexpected reply: no data array"},
      {"not an object", "[]", 1, "unexpected reply: no data array"},
      {"no index", data({{{"embedding", vector_of(dim, 1)}}}), 1, "unexpected reply: an item had no index"},
      {"a negative index", data({item(-1, vector_of(dim, 1))}), 1, "unexpected reply: an item had no index"},
      {"a fractional index", data({item(1.5, vector_of(dim, 1))}), 2, "unexpected reply: an item had no index"},
      {"an index in quotes", data({item("0", vector_of(dim, 1))}), 1, "unexpected reply: an item had no index"},
      {"an item that is not an object", data({json(7)}), 1, "unexpected reply: an item had no index"},
      {"no embedding", data({{{"index", 0}}}), 1, "unexpected reply: an item had no embedding"},
      {"an embedding that is not an array", data({item(0, "0.1,0.2")}), 1, "unexpected reply: an item had no embedding"},
      {"a short vector", data({item(0, vector_of(dim - 1, 1))}), 1, "unexpected reply: expected 4 dimensions, got 3"},
      {"an index past the chunk", data({item(0, vector_of(dim, 1)), item(2, vector_of(dim, 1))}), 2,
       "unexpected reply: index out of range"},
      {"a repeated index and a skipped one", data({item(0, vector_of(dim, 1)), item(0, vector_of(dim, 2))}), 2,
       "unexpected reply: the provider skipped an item"},
      {"fewer items than labels", data({item(0, vector_of(dim, 1))}), 3, "unexpected reply: the provider skipped an item"},
  };
  FakeHttp fake;
  const Hosted hosted = hosted_for(fake, dim);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake.reply_json(c.body);
    const auto vectors = hosted.embed(labels(c.labels));
    ASSERT_FALSE(vectors);
    EXPECT_EQ(vectors.error().message(), c.message);
    EXPECT_EQ(vectors.error().kind(), EmbedError::Kind::Protocol);
  }
}

TEST(EmbedHosted, TheDimensionCountIsChecked) {
  FakeHttp fake;
  fake.reply_json(data({item(0, vector_of(4095, 0.5))}));
  const auto vectors = hosted_for(fake).embed(labels(1));
  ASSERT_FALSE(vectors);
  EXPECT_EQ(vectors.error().message(), "unexpected reply: expected 4096 dimensions, got 4095");
}

TEST(EmbedHosted, IndexIsCheckedAgainstTheChunkNotTheCall) {
  FakeHttp fake;
  std::vector<json> items;
  for (int i = 0; i < 47; ++i) items.push_back(item(i, vector_of(4, 1)));
  items.push_back(item(48, vector_of(4, 1)));  // index 48 in a chunk of 48
  fake.reply_json(data(items));
  const auto vectors = hosted_for(fake, 4).embed(labels(60));
  ASSERT_FALSE(vectors);
  EXPECT_EQ(vectors.error().message(), "unexpected reply: index out of range");
  EXPECT_EQ(fake.request_count(), 1u);
}

TEST(EmbedHosted, ALaterItemOfTheSameIndexReplacesTheEarlier) {
  FakeHttp fake;
  fake.reply_json(data({item(0, vector_of(4, 1)), item(1, vector_of(4, 2)), item(0, vector_of(4, 3))}));
  const auto vectors = hosted_for(fake, 4).embed(labels(2));
  ASSERT_TRUE(vectors);
  EXPECT_EQ(vectors->at(0), (std::vector<float>(4, 3.0f)));
  EXPECT_EQ(vectors->at(1), (std::vector<float>(4, 2.0f)));
}

TEST(EmbedHosted, AFailureInTheSecondChunkReturnsNoVectors) {
  FakeHttp fake;
  fake.reply_json(numbered_reply(0, 48, 4));
  fake.reply_json("{}", 503);
  fake.reply_json(numbered_reply(96, 4, 4));
  const auto vectors = hosted_for(fake, 4).embed(labels(100));
  ASSERT_FALSE(vectors);
  EXPECT_EQ(vectors.error().message(), "network: HTTP 503");
  EXPECT_EQ(fake.request_count(), 2u);  // the call ends at the first failure
}

TEST(EmbedHosted, TransportFailuresCouldNotReachTheProvider) {
  {
    Config config;
    config.url = "http://127.0.0.1:" + std::to_string(vesk_testing::closed_loopback_port()) + "/v1";
    const auto vectors = Hosted::create(config, std::string(kKey))->embed(labels(1));
    ASSERT_FALSE(vectors);
    EXPECT_EQ(vectors.error().message(), "network: could not reach the provider");
    EXPECT_EQ(vectors.error().kind(), EmbedError::Kind::Network);
  }
  {
    FakeHttp fake;
    fake.reply_hang();
    Config config = config_for(fake, 4);
    config.timeout_secs = 1;
    const auto vectors = Hosted::create(config, std::string(kKey))->embed(labels(1));
    ASSERT_FALSE(vectors);
    EXPECT_EQ(vectors.error().message(), "network: could not reach the provider");
  }
  {
    FakeHttp fake;
    ScriptedReply moved;
    moved.status = 302;
    moved.headers = {{"Location", fake.url("/elsewhere")}};
    fake.reply(moved);
    const auto vectors = hosted_for(fake, 4).embed(labels(1));
    ASSERT_FALSE(vectors);
    EXPECT_EQ(vectors.error().message(), "network: could not reach the provider");
    EXPECT_EQ(fake.request_count(), 1u);
  }
}

TEST(EmbedHosted, ARepliesSizeIsBoundedByItsChunk) {
  FakeHttp fake;
  // One label of 4 dimensions may take 4 x 32 bytes plus 1 MiB.
  fake.reply_json(std::string(2 << 20, ' ') + data({item(0, vector_of(4, 1))}));
  const auto vectors = hosted_for(fake, 4).embed(labels(1));
  ASSERT_FALSE(vectors);
  EXPECT_EQ(vectors.error().message(), "unexpected reply: a reply larger than 1048704 bytes");
}

TEST(EmbedErrorTest, MessagesAndDebugForms) {
  EXPECT_EQ(EmbedError::disabled().message(), "cloud embeddings are off");
  EXPECT_EQ(EmbedError::network("HTTP 500").message(), "network: HTTP 500");
  EXPECT_EQ(EmbedError::protocol("not JSON").debug(), R"(Protocol("not JSON"))");
}

}  // namespace
}  // namespace vesk_embed::hosted
