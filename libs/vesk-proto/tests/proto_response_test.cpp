// Replies: the exact error texts of reading, the connection replies, writing, copy and debug text.

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "proto_array_form.h"
#include "proto_reply_cases.h"
#include "proto_samples.h"
#include "vesk_proto/response.h"

namespace {

using proto_reply_cases::Fails;
using proto_reply_cases::Reads;
using vesk_server::proto::ReadCategory;
using vesk_server::proto::ReadError;
using vesk_server::proto::Response;

std::string all_kinds() {
  return "`top`, `interjection_signals`, `proposals`, `forget_entity_preview`, `relations`, `connections`, "
         "`profile`, `ok`, `renamed`, `claim_corrected`, `relation_evidence`, `why`, `frame`, `ask`, `search`, "
         "`delivery_decision`, `semantic_interjection`, `hello`, `capture`, `status`, `inject`, "
         "`recent_deliveries`, `context_package`, `error`, `app_blocks`, `app_forget_preview`, `app_forgot`, "
         "`rule_forget`, `website_blocks`, `window_title_blocks`, `expired_pixels_deleted`, `policy_status`, "
         "`human_delivery`, `dedupe`";
}

const std::string kHello = R"("protocol":5,"daemon_version":"0.1.0")";

TEST(ProtoResponse, FaultsWithPosition) {
  const std::vector<Fails> faults = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {" \n ", "EOF while parsing a value at line 2 column 1"},
      {"5", "invalid type: integer `5`, expected internally tagged enum Response at line 1 column 1"},
      {"-1.5", "invalid type: floating point `-1.5`, expected internally tagged enum Response at line 1 column 4"},
      {R"("ok")", R"(invalid type: string "ok", expected internally tagged enum Response at line 1 column 4)"},
      {"true", "invalid type: boolean `true`, expected internally tagged enum Response at line 1 column 4"},
      {"null", "invalid type: unit value, expected internally tagged enum Response at line 1 column 4"},
      {R"({"state":null})", "missing field `kind` at line 1 column 14"},
      {"[]", "missing field `kind` at line 1 column 2"},
      {"{ }", "missing field `kind` at line 1 column 3"},
      {R"({"kind":"ok","kind":"ok"})", "duplicate field `kind` at line 1 column 19"},
      {R"({"kind":5})", "invalid type: integer `5`, expected variant identifier at line 1 column 9"},
      {R"({"kind":null})", "invalid type: unit value, expected variant identifier at line 1 column 12"},
      {R"({"kind":["ok"]})", "invalid type: sequence, expected variant identifier at line 1 column 8"},
      {R"({"kind":{}})", "invalid type: map, expected variant identifier at line 1 column 8"},
      {R"([7])", "invalid type: integer `7`, expected variant identifier at line 1 column 2"},
      {R"({"kind":"abcd"})", "unknown variant `abcd`, expected one of " + all_kinds() + " at line 1 column 14"},
      {R"({"kind":"OK"})", "unknown variant `OK`, expected one of " + all_kinds() + " at line 1 column 12"},
      {R"({"kind":"ok"} x)", "trailing characters at line 1 column 15"},
      {"{\"kind\":\"ok\"}\n\nx", "trailing characters at line 3 column 1"},
      {R"(["ok",null)", "EOF while parsing a list at line 1 column 10"},
      {R"(["ok",null,)", "EOF while parsing a value at line 1 column 11"},
      {R"({"kind":"ok")", "EOF while parsing an object at line 1 column 12"},
      {R"({"kind":"ok","state")", "EOF while parsing an object at line 1 column 20"},
      {R"({"kind":"ok","state":"ab)", "EOF while parsing a string at line 1 column 24"},
      {R"({"kind":"ok","state":tr)", "EOF while parsing a value at line 1 column 23"},
      {R"({"kind":"ok","state":-)", "EOF while parsing a value at line 1 column 22"},
      {R"({"kind":"ok","state":1.)", "EOF while parsing a value at line 1 column 23"},
      {R"({"kind" "ok"})", "expected `:` at line 1 column 9"},
      {R"(["ok" null])", "expected `,` or `]` at line 1 column 7"},
      {R"({"kind":"ok" "state":null})", "expected `,` or `}` at line 1 column 14"},
      {R"({"kind":"ok","state":nul})", "expected ident at line 1 column 25"},
      {R"({"kind":"ok","state":fals})", "expected ident at line 1 column 26"},
      {R"({"kind":"ok","state":})", "expected value at line 1 column 22"},
      {R"({"kind":"ok","state":'a'})", "expected value at line 1 column 22"},
      {R"({"kind":"ok","state":01})", "invalid number at line 1 column 23"},
      {R"({"kind":"ok","state":1.})", "invalid number at line 1 column 24"},
      {R"({"kind":"ok","state":1e})", "invalid number at line 1 column 24"},
      {R"({"kind":"ok","state":-x})", "invalid number at line 1 column 23"},
      {R"({"kind":"ok","state":+1})", "expected value at line 1 column 22"},
      {R"({"kind":"ok","state":1e309})", "number out of range at line 1 column 26"},
      {R"({"kind":"ok","state":-2e308})", "number out of range at line 1 column 27"},
      {"{\"kind\":\"ok\",\"state\":\"a\x01\"}",
       R"(control character (\u0000-\u001F) found while parsing a string at line 1 column 24)"},
      {R"({5:1})", "key must be a string at line 1 column 2"},
      {R"({"kind":"ok",5:1})", "key must be a string at line 1 column 14"},
      {R"(["ok",null,])", "trailing comma at line 1 column 12"},
      {R"({"kind":"ok",})", "trailing comma at line 1 column 14"},
      {R"({"kind":"ok","state":"\x"})", "invalid escape at line 1 column 24"},
      {R"({"kind":"ok","state":"\u12g4"})", "invalid escape at line 1 column 28"},
      {R"({"kind":"ok","state":"\udc00"})", "lone leading surrogate in hex escape at line 1 column 28"},
      {R"({"kind":"ok","state":"\ud800x"})", "unexpected end of hex escape at line 1 column 29"},
      {R"({"kind":"ok","state":"\ud800\u0041"})", "lone leading surrogate in hex escape at line 1 column 34"},
      {R"({"kind":"ok","x":)" + std::string(127, '[') + std::string(127, ']') + "}",
       "recursion limit exceeded at line 1 column 144"},
      {R"(["ok",)" + std::string(127, '['), "recursion limit exceeded at line 1 column 133"},
  };
  for (const Fails& f : faults) {
    auto r = Response::deserialize(f.line);
    ASSERT_FALSE(r.has_value()) << f.line;
    EXPECT_EQ(r.error().text(), f.text) << f.line;
  }
}

TEST(ProtoResponse, FaultsWithoutPosition) {
  const std::vector<Fails> faults = {
      {R"({"kind":"error"})", "missing field `message`"},
      {R"({"kind":"hello","daemon_version":"0.1.0"})", "missing field `protocol`"},
      {R"({"kind":"hello","protocol":5})", "missing field `daemon_version`"},
      {R"({"kind":"hello",)" + kHello + R"(,"writable":null})", "invalid type: unit value, expected a boolean"},
      {R"({"kind":"error","message":null})", "invalid type: unit value, expected a string"},
      {R"({"kind":"ok","state":5})", "invalid type: integer `5`, expected a string"},
      {R"({"kind":"ok","state":[1]})", "invalid type: sequence, expected a string"},
      {R"({"kind":"ok","state":"a","state":"b"})", "duplicate field `state`"},
      {R"({"kind":"hello","protocol":-1,"daemon_version":"v"})", "invalid value: integer `-1`, expected u32"},
      {R"({"kind":"hello","protocol":4294967296,"daemon_version":"v"})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"kind":"hello","protocol":3.0,"daemon_version":"v"})", "invalid type: floating point `3.0`, expected u32"},
      {R"({"kind":"hello","protocol":1e3,"daemon_version":"v"})",
       "invalid type: floating point `1000.0`, expected u32"},
      {R"({"kind":"hello","protocol":-0,"daemon_version":"v"})", "invalid type: floating point `-0.0`, expected u32"},
      {R"({"kind":"hello","protocol":1e20,"daemon_version":"v"})",
       "invalid type: floating point `100000000000000000000.0`, expected u32"},
      {R"({"kind":"hello","protocol":"5","daemon_version":"v"})", R"(invalid type: string "5", expected u32)"},
      {R"({"kind":"hello","protocol":5,"daemon_version":"a\nb\u001b"})", ""},  // reads
      {R"({"kind":"hello","protocol":true,"daemon_version":"v"})", "invalid type: boolean `true`, expected u32"},
      {R"({"kind":"error","message":{"a":1}})", "invalid type: map, expected a string"},
      // The first fault in text order is the one reported.
      {R"({"kind":"hello","daemon_version":5,"protocol":-1})", "invalid type: integer `5`, expected a string"},
      // A member fault comes before trailing characters.
      {R"({"kind":"error"} x)", "missing field `message`"},
      // array form
      {R"(["error"])", "invalid length 0, expected struct variant Response::Error with 1 element"},
      {R"(["hello",5])", "invalid length 1, expected struct variant Response::Hello with 3 elements"},
      {R"(["ok",null,1])", "invalid length 2, expected 1 element in sequence"},
      {R"(["hello",5,"v",true,1])", "invalid length 4, expected 3 elements in sequence"},
      {R"(["hello",5,"v",null])", "invalid type: unit value, expected a boolean"},
  };
  for (const Fails& f : faults) {
    auto r = Response::deserialize(f.line);
    if (f.text.empty()) {
      EXPECT_TRUE(r.has_value()) << f.line;
      continue;
    }
    ASSERT_FALSE(r.has_value()) << f.line;
    EXPECT_EQ(r.error().text(), f.text) << f.line;
    EXPECT_EQ(r.error().category, ReadCategory::data) << f.line;
  }
}

TEST(ProtoResponse, ConnectionRepliesRead) {
  const std::vector<Reads> cases = {
      {R"({"kind":"ok","state":null})", Response::ok()},
      {R"({"state":null,"kind":"ok"})", Response::ok()},
      {R"({"kind":"ok"})", Response::ok()},
      {R"({"kind":"ok","state":"on","extra":[1,{"a":[]}]})", Response::ok("on")},
      {R"(["ok",null])", Response::ok()},
      {R"(["ok"])", Response::ok()},
      {R"(["ok","kept apart"])", Response::ok("kept apart")},
      {" {\"kind\":\"ok\"} \n", Response::ok()},
      {R"({"kind":"hello",)" + kHello + "}", Response::hello(true)},
      {R"({"kind":"hello",)" + kHello + R"(,"writable":false})", Response::hello(false)},
      {R"(["hello",5,"0.1.0"])", Response::hello(true)},
      {R"({"kind":"error","message":""})", Response::error("")},
      {R"({"kind":"error","message":"store unavailable"})", Response::error("store unavailable")},
      {R"({"kind":"ok","x":)" + std::string(126, '[') + std::string(126, ']') + "}", Response::ok()},
  };
  for (const Reads& c : cases) {
    auto r = Response::deserialize(c.line);
    ASSERT_TRUE(r.has_value()) << c.line << " : " << r.error().text();
    EXPECT_EQ(*r, c.expected) << c.line;
  }
}

TEST(ProtoResponse, ByteExactForms) {
  EXPECT_EQ(Response::ok().serialize(), R"({"kind":"ok","state":null})");
  EXPECT_EQ(Response::ok("3 learned parameter(s) cleared").serialize(),
            R"({"kind":"ok","state":"3 learned parameter(s) cleared"})");
  EXPECT_EQ(Response::hello(true).serialize(), R"({"kind":"hello","protocol":5,"daemon_version":"0.1.0","writable":true})");
  EXPECT_EQ(Response::hello(false).serialize(), R"({"kind":"hello","protocol":5,"daemon_version":"0.1.0","writable":false})");
  EXPECT_EQ(Response::error("q\"b\\n\nc\x01\x7f" "é").serialize(),
            "{\"kind\":\"error\",\"message\":\"q\\\"b\\\\n\\nc\\u0001\x7f" "é\"}");
  EXPECT_EQ(Response::ok().to_line(), "{\"kind\":\"ok\",\"state\":null}\n");
  EXPECT_EQ(vesk_server::proto::kUnencodableReplyLine.size(), 58u);
}

TEST(ProtoResponse, MalformedRequestReply) {
  ReadError eof{ReadCategory::end_of_input, 1, 11, "EOF while parsing an object"};
  EXPECT_EQ(Response::malformed_request(eof).serialize(),
            R"({"kind":"error","message":"malformed request: ended early at line 1 column 11"})");
}

TEST(ProtoResponse, EveryReplyRoundTripsInBothFormsAndCopies) {
  std::set<std::string_view> kinds;
  for (const Response& r : proto_samples::every_response()) {
    kinds.insert(r.wire_name());
    EXPECT_EQ(r.debug().rfind(std::string(r.variant_name()) + " { ", 0), 0u) << r.debug();
    const std::string object = r.serialize();
    ASSERT_EQ(object.find('\n'), std::string::npos) << object;
    auto back = Response::deserialize(object);
    ASSERT_TRUE(back.has_value()) << object << " : " << back.error().text();
    EXPECT_EQ(*back, r) << object;

    const std::string array = proto_array_form::positional(r);
    auto from_array = Response::deserialize(array);
    ASSERT_TRUE(from_array.has_value()) << array << " : " << from_array.error().text();
    EXPECT_EQ(*from_array, r) << array;
  }
  EXPECT_EQ(kinds.size(), vesk_server::proto::kResponseWireNames.size());
  Response original = Response::error("first");
  Response copy = original.clone();
  std::get<Response::Error>(copy.kind).message = "changed";
  EXPECT_EQ(std::get<Response::Error>(original.kind).message, "first");
  Response top{Response::Top{{proto_samples::ranked_node()}}};
  Response top_copy = top.clone();
  std::get<Response::Top>(top_copy.kind).nodes[0].label = "changed";
  EXPECT_EQ(std::get<Response::Top>(top.kind).nodes[0].label, "main.rs");
}

TEST(ProtoResponse, DebugText) {
  EXPECT_EQ(Response::ok().debug(), "Ok { state: None }");
  EXPECT_EQ(Response::ok("on").debug(), R"(Ok { state: Some("on") })");
  EXPECT_EQ(Response::hello(false).debug(), R"(Hello { protocol: 5, daemon_version: "0.1.0", writable: false })");
  EXPECT_EQ(Response::error(std::string("a\"\\\n\r\t\0\x1b\x7f", 9)).debug(),
            R"(Error { message: "a\"\\\n\r\t\0\u{1b}\u{7f}" })");
  EXPECT_EQ(Response::error("x").wire_name(), "error");
  EXPECT_EQ(Response::error("x").variant_name(), "Error");
}

}  // namespace
