// JSON-RPC dispatch: which lines are answered, with what id, and the two error codes.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "scripted_backend.h"
#include "vesk_mcp/jsonrpc.h"

namespace {

using vesk_mcp::jsonrpc::dispatch;
using vesk_mcp_test::ScriptedBackend;

// Each line must produce no reply and no request to the backend. The cases cover blank lines,
// unparsable or trailing text, batches, missing or non-string methods, notifications, a byte-order
// mark, a comment after the value and a number outside the parser's range.
TEST(JsonRpc, LinesThatGetNoReply) {
  for (const char* line : {
           "",
           "   ",
           "\r",
           "plain words",
           "{\"method\":\"initialize\",\"id\":1",        // truncated
           "{\"method\":\"initialize\",\"id\":1} x",     // something after the value
           "[{\"method\":\"initialize\",\"id\":1}]",    // batches are not supported
           "{\"id\":3}",                                 // no method
           "{\"method\":7,\"id\":3}",                    // method not a string
           "{\"method\":\"ping\"}",                      // unknown notification
           "{\"method\":\"initialize\"}",                // known method, no id
           "{\"method\":\"notifications/initialized\",\"jsonrpc\":\"2.0\"}",
           "\xEF\xBB\xBF{\"method\":\"ping\",\"id\":1}",  // a byte-order mark is not white space
           "{\"method\":\"ping\",\"id\":1} /* */",
           "{\"method\":\"tools/call\",\"id\":17e671}",   // a number out of range: unparsable
       }) {
    // A fresh backend for each line, so sent shows whether that line alone reached the daemon.
    ScriptedBackend backend;
    EXPECT_EQ(dispatch(line, backend), std::nullopt) << line;
    EXPECT_TRUE(backend.sent.empty()) << line;
  }
}

TEST(JsonRpc, HostileNestingIsNotAnswered) {
  ScriptedBackend backend;
  // The id nests 100000 arrays, far past kMaxDepth of 128, so the parse callback throws and the
  // line is dropped without an answer.
  const std::string deep = "{\"method\":\"ping\",\"id\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
  EXPECT_EQ(dispatch(deep, backend), std::nullopt);
  // Twenty levels stays under the limit and is answered, here with method not found because ping
  // is unknown.
  const std::string shallow = "{\"method\":\"ping\",\"id\":" + std::string(20, '[') + std::string(20, ']') + "}";
  EXPECT_TRUE(dispatch(shallow, backend).has_value());
}

// Replies are compared as exact text. Members come out in sorted key order, so error or id
// precedes jsonrpc, which precedes result.
TEST(JsonRpc, InitializeAndErrorsByteForByte) {
  ScriptedBackend backend;
  // The first two cases show that the client's protocolVersion is not echoed and that an id of
  // null still counts as present. The next two show that method names match case-sensitively.
  const std::pair<const char*, const char*> cases[] = {
      {"{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"initialize\",\"params\":{\"protocolVersion\":\"2099-01-01\"}}",
       "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{\"capabilities\":{\"tools\":{}},\"protocolVersion\":\"2024-11-05\","
       "\"serverInfo\":{\"name\":\"vesk\",\"version\":\"0.1.0\"}}}"},
      {"{\"method\":\"initialize\",\"id\":null}",
       "{\"id\":null,\"jsonrpc\":\"2.0\",\"result\":{\"capabilities\":{\"tools\":{}},\"protocolVersion\":\"2024-11-05\","
       "\"serverInfo\":{\"name\":\"vesk\",\"version\":\"0.1.0\"}}}"},
      {"{\"method\":\"ping\",\"id\":1}",
       "{\"error\":{\"code\":-32601,\"message\":\"method not found: ping\"},\"id\":1,\"jsonrpc\":\"2.0\"}"},
      {"{\"method\":\"Initialize\",\"id\":\"x\"}",
       "{\"error\":{\"code\":-32601,\"message\":\"method not found: Initialize\"},\"id\":\"x\",\"jsonrpc\":\"2.0\"}"},
      // Ids of any type come back unchanged (an object's members in key order).
      {"{\"method\":\"ping\",\"id\":{\"b\":[1,\"\u00e9\"],\"a\":-2}}",
       "{\"error\":{\"code\":-32601,\"message\":\"method not found: ping\"},\"id\":{\"a\":-2,\"b\":[1,\"\u00e9\"]},"
       "\"jsonrpc\":\"2.0\"}"},
      {"{\"method\":\"tools/call\",\"id\":2}",
       "{\"error\":{\"code\":-32602,\"message\":\"missing params\"},\"id\":2,\"jsonrpc\":\"2.0\"}"},
      {"{\"method\":\"tools/call\",\"id\":2,\"params\":{\"name\":\"search\"}}",
       "{\"error\":{\"code\":-32602,\"message\":\"unknown tool: search\"},\"id\":2,\"jsonrpc\":\"2.0\"}"},
  };
  for (const auto& [line, reply] : cases) EXPECT_EQ(dispatch(line, backend).value_or("<none>"), reply) << line;
  // Missing params and an unknown tool are refused inside call before the backend is asked.
  EXPECT_TRUE(backend.sent.empty());
}

// dispatch keeps no session state, so tools/list is answered without a prior initialize.
TEST(JsonRpc, ToolsListWithoutInitializeListsBothToolsInKeyOrder) {
  ScriptedBackend backend;
  const auto reply = dispatch("{\"method\":\"tools/list\",\"id\":7}", backend).value();
  // The reply opens with the search_memory descriptor's description, because description sorts
  // before inputSchema and name.
  const std::string start = "{\"id\":7,\"jsonrpc\":\"2.0\",\"result\":{\"tools\":[{\"description\":\"Search the user's";
  EXPECT_EQ(reply.substr(0, start.size()), start);
  EXPECT_NE(reply.find("\"inputSchema\":{\"properties\":{\"limit\":{\"description\":\"How many entities to return. "
                       "Default 20.\",\"maximum\":100,\"minimum\":1,\"type\":\"integer\"},\"query\":"),
            std::string::npos);
  EXPECT_NE(reply.find("\"name\":\"search_memory\"},{\"description\":\"Show where a remembered entity came from"),
            std::string::npos);
  EXPECT_NE(reply.find("\"inputSchema\":{\"properties\":{\"node_id\":{\"description\":\"The node_id returned by "
                       "search_memory.\",\"type\":\"integer\"}},\"required\":[\"node_id\"],\"type\":\"object\"},"
                       "\"name\":\"memory_sources\"}]}}"),
            std::string::npos);
}

TEST(JsonRpc, AToolCallWithoutIdStillReachesTheDaemon) {
  ScriptedBackend backend(vesk_server::proto::Response::Top{});
  // The notification carries no arguments, so it becomes a top request with the default limit of
  // 20. The request is sent even though no reply is written.
  EXPECT_EQ(dispatch("{\"method\":\"tools/call\",\"params\":{\"name\":\"search_memory\"}}", backend), std::nullopt);
  ASSERT_EQ(backend.sent.size(), 1u);
  EXPECT_EQ(backend.sent[0], "{\"op\":\"top\",\"limit\":20}");
}

}  // namespace
