// The Messages API client against the fake provider: the exact request, every reading of the
// reply, every failure text.

#include "vesk_relate/hosted/ask.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "relate_fake.h"
#include "vesk_relate/error.h"
#include "vesk_testing/fake_http.h"

namespace vesk_relate::hosted {
namespace {

using namespace vesk_relate::testing;
using vesk_testing::FakeHttp;
using vesk_testing::ScriptedReply;

// The expected body shows its keys in sorted order, the prefill as a final assistant message and
// temperature written as 0.0. Exactly the five listed headers are sent.
TEST(Ask, SendsTheExactBodyAndHeaders) {
  FakeHttp fake;
  fake.reply_json(text_reply("ok"));
  const auto text = ask(config_for(fake), kKey, "Line one\n\"quoted\" \u00e9\n", "{\"entities\":[");
  ASSERT_TRUE(text) << text.error().message();
  EXPECT_EQ(*text, "ok");

  const auto seen = fake.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].path, "/v1/messages");
  EXPECT_EQ(seen[0].body,
            "{\"max_tokens\":2400,\"messages\":[{\"content\":\"Line one\\n\\\"quoted\\\" \u00e9\\n\",\"role\":\"user\"},"
            "{\"content\":\"{\\\"entities\\\":[\",\"role\":\"assistant\"}],\"model\":\"claude-haiku-4-5\","
            "\"temperature\":0.0}");
  EXPECT_EQ(seen[0].header("x-api-key"), std::string(kKey));
  EXPECT_EQ(seen[0].header("anthropic-version"), "2023-06-01");
  EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
  // Comparing the whole vector of names makes any extra header fail the test.
  EXPECT_EQ(seen[0].header_names(),
            (std::vector<std::string>{"anthropic-version", "Content-Length", "Content-Type", "Host", "x-api-key"}));
}

// Calls request_body without a server, so the test shows only that model and max_tokens come from
// the config.
TEST(Ask, TheBodyFollowsTheConfig) {
  Config config;
  config.model = "another-model";
  config.max_tokens = 7;
  EXPECT_EQ(request_body(config, "p", "f"),
            R"({"max_tokens":7,"messages":[{"content":"p","role":"user"},{"content":"f","role":"assistant"}],)"
            R"("model":"another-model","temperature":0.0})");
}

// Each case is a reply body. expected holds either the returned text or the full error message,
// and every failure must be of kind Protocol.
TEST(Ask, ReadsTheFirstTextBlock) {
  struct Case {
    const char* name;
    std::string body;
    std::string expected;  // the text, or the error message
    bool ok;
  };
  // Surrounding whitespace is accepted. A refusal fails even with text present, while another
  // stop_reason passes. Trailing data after the object and a number beyond double range both read
  // as "not JSON".
  const std::vector<Case> cases = {
      {"one text block", R"({"content":[{"type":"text","text":"hello"}]})", "hello", true},
      {"white space around the body", " \n{\"content\":[{\"type\":\"text\",\"text\":\"x\"}]}\r\n\t", "x", true},
      {"blocks of another type and non-objects are passed over",
       R"({"content":[7,"s",{"type":"thinking","text":"no"},{"text":"no type"},{"type":"text","text":"second"}]})",
       "second", true},
      {"the first text block decides even without a string",
       R"({"content":[{"type":"text","text":5},{"type":"text","text":"later"}]})", "unexpected reply: no text block in the reply",
       false},
      {"a text block without text", R"({"content":[{"type":"text"}]})", "unexpected reply: no text block in the reply",
       false},
      {"refusal whatever the content", R"({"stop_reason":"refusal","content":[{"type":"text","text":"fine"}]})",
       "unexpected reply: the model declined this batch (stop_reason: refusal)", false},
      {"another stop reason", R"({"stop_reason":"max_tokens","content":[{"type":"text","text":"cut"}]})", "cut", true},
      {"no content", R"({"id":"m"})", "unexpected reply: no text block in the reply", false},
      {"content not an array", R"({"content":{"type":"text","text":"x"}})",
       "unexpected reply: no text block in the reply", false},
      {"an empty content array", R"({"content":[]})", "unexpected reply: no text block in the reply", false},
      {"not an object", R"([{"type":"text","text":"x"}])", "unexpected reply: no text block in the reply", false},
      {"two values", R"({"content":[]} {})", "unexpected reply: not JSON", false},
      {"an empty body", "", "unexpected reply: not JSON", false},
      {"prose", "Sorry, I cannot help.", "unexpected reply: not JSON", false},
      {"a cut-off body", R"({"content":[{"type":"text","text":"x"})", "unexpected reply: not JSON", false},
      {"a number out of range", R"({"content":[{"type":"text","text":"x"}],"usage":{"input_tokens":17e671}})",
       "unexpected reply: not JSON", false},
  };
  // One fake serves every case; each pass queues its body just before the call.
  FakeHttp fake;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake.reply_json(c.body);
    const auto text = ask(config_for(fake), kKey, "p", "f");
    if (c.ok) {
      ASSERT_TRUE(text) << text.error().message();
      EXPECT_EQ(*text, c.expected);
    } else {
      ASSERT_FALSE(text);
      EXPECT_EQ(text.error().message(), c.expected);
      EXPECT_EQ(text.error().kind(), RelateError::Kind::Protocol);
    }
  }
}

// Only 401 adds a hint about the key; every other status gives "HTTP" and its code, all of kind
// Network.
TEST(Ask, ErrorStatusesAreNetworkFailures) {
  FakeHttp fake;
  struct Case {
    int status;
    std::string message;
  };
  const std::vector<Case> cases = {
      {401,
       "network: HTTP 401 \u2014 the stored relation key is not an Anthropic key. This tier moved providers; run "
       "`veskd relate-key`"},
      {429, "network: HTTP 429"},
      {500, "network: HTTP 500"},
      {404, "network: HTTP 404"},
  };
  for (const auto& c : cases) {
    // A usable body does not turn an error status into a success.
    fake.reply_json(text_reply("ignored"), c.status);
    const auto text = ask(config_for(fake), kKey, "p", "f");
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().message(), c.message);
    EXPECT_EQ(text.error().kind(), RelateError::Kind::Network);
  }
}

// A one-second limit keeps the hanging reply short, and the message names that figure.
TEST(Ask, AProviderThatNeverAnswersRunsIntoTheTimeOut) {
  FakeHttp fake;
  fake.reply_hang();
  Config config = config_for(fake);
  config.timeout_secs = 1;
  const auto text = ask(config, kKey, "p", "f");
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().message(), "network: no reply within 1s \u2014 the model may still have been reasoning");
}

// The second queued reply would succeed if the 307 were followed; a request count of 1 shows it
// never is.
TEST(Ask, RedirectsAreNotFollowed) {
  FakeHttp fake;
  ScriptedReply moved;
  moved.status = 307;
  moved.headers = {{"Location", fake.url("/v1/elsewhere")}};
  fake.reply(moved);
  fake.reply_json(text_reply("followed"));
  const auto text = ask(config_for(fake), kKey, "p", "f");
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().message(), "network: could not reach the provider (redirect)");
  EXPECT_EQ(fake.request_count(), 1u);
}

TEST(Ask, AnUnreachableProviderIsNamed) {
  Config config;
  // closed_loopback_port gives a port with nothing listening, so the call fails as "connect"; the
  // plain-http URL below fails as "address" instead.
  config.url = "http://127.0.0.1:" + std::to_string(vesk_testing::closed_loopback_port()) + "/v1/messages";
  const auto text = ask(config, kKey, "p", "f");
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().message(), "network: could not reach the provider (connect)");

  config.url = "http://provider.example/v1/messages";  // plain http off this machine
  EXPECT_EQ(ask(config, kKey, "p", "f").error().message(), "network: could not reach the provider (address)");
}

// kMaxReplyBytes characters of text plus the JSON around them make a body over the limit; the
// message states the limit in bytes.
TEST(Ask, AnOversizedReplyIsRefused) {
  FakeHttp fake;
  fake.reply_json(text_reply(std::string(kMaxReplyBytes, 'x')));
  const auto text = ask(config_for(fake), kKey, "p", "f");
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().message(), "unexpected reply: a reply larger than 1048576 bytes");
}

// The keys hold CR LF, a tab and U+0085. Each fails with the same message, and a request count of
// 0 shows none was sent.
TEST(Ask, AKeyWithAControlCharacterIsNeverSent) {
  FakeHttp fake;
  for (std::string_view key : {"sk-ant\r\nx-injected: 1", "sk-ant\t", "sk\u0085"}) {
    const auto text = ask(config_for(fake), key, "p", "f");
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().message(),
              "network: the stored relation key holds a control character and cannot be sent; run `veskd relate-key`");
  }
  EXPECT_EQ(fake.request_count(), 0u);
}

// message prefixes each kind's detail, and debug shows the kind name with the detail quoted and
// its inner quotes escaped.
TEST(RelateErrorTest, MessagesAndDebugForms) {
  EXPECT_EQ(RelateError::disabled().message(), "relation extraction is off");
  EXPECT_EQ(RelateError::network("HTTP 500").message(), "network: HTTP 500");
  EXPECT_EQ(RelateError::protocol("not JSON").message(), "unexpected reply: not JSON");
  EXPECT_EQ(RelateError::disabled().debug(), "Disabled");
  EXPECT_EQ(RelateError::network("a \"b\"").debug(), R"(Network("a \"b\""))");
  EXPECT_EQ(RelateError::protocol("not JSON").debug(), R"(Protocol("not JSON"))");
}

}  // namespace
}  // namespace vesk_relate::hosted
