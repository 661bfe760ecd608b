// The memory tools: arguments to requests, replies to texts, the served banner.
#include <gtest/gtest.h>

#include <string>

#include "scripted_backend.h"
#include "vesk_mcp/json_text.h"
#include "vesk_mcp/tools.h"

namespace {

using nlohmann::json;
using vesk_mcp_test::ScriptedBackend;
namespace proto = vesk_server::proto;
namespace tools = vesk_mcp::tools;

std::string sent_for(const char* params) {
  ScriptedBackend backend(proto::Response::Top{});
  const json p = json::parse(params);
  auto result = tools::call(&p, backend);
  if (!result) return "error " + std::to_string(result.error().code) + " " + result.error().message;
  return backend.sent.size() == 1 ? backend.sent[0] : "<" + std::to_string(backend.sent.size()) + " requests>";
}

TEST(Tools, ArgumentsBecomeOneRequest) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"name":"search_memory"})", R"({"op":"top","limit":20})"},
      {R"({"name":"search_memory","arguments":{"limit":0}})", R"({"op":"top","limit":1})"},
      {R"({"name":"search_memory","arguments":{"limit":500}})", R"({"op":"top","limit":100})"},
      {R"({"name":"search_memory","arguments":{"limit":-5}})", R"({"op":"top","limit":20})"},
      {R"({"name":"search_memory","arguments":{"limit":7.5}})", R"({"op":"top","limit":20})"},
      {R"({"name":"search_memory","arguments":{"limit":7.0}})", R"({"op":"top","limit":20})"},
      {R"({"name":"search_memory","arguments":{"limit":1e1}})", R"({"op":"top","limit":20})"},
      {R"({"name":"search_memory","arguments":{"limit":"7"}})", R"({"op":"top","limit":20})"},
      {R"({"name":"search_memory","arguments":{"limit":99999999999999999999}})", R"({"op":"top","limit":20})"},
      {R"({"name":"search_memory","arguments":[1,2]})", R"({"op":"top","limit":20})"},
      {R"({"name":"search_memory","arguments":{"query":"   "}})", R"({"op":"top","limit":20})"},
      {R"({"name":"search_memory","arguments":{"query":7}})", R"({"op":"top","limit":20})"},
      {R"({"name":"search_memory","arguments":{"query":" \u3000retry\n ","limit":3}})",
       R"({"op":"search","query":"retry","limit":3})"},
      {R"({"name":"search_memory","arguments":{"query":"ab"}})", R"({"op":"search","query":"ab","limit":20})"},
      {R"({"name":"memory_sources","arguments":{"node_id":-3}})", R"({"op":"why","node_id":-3})"},
      {R"({"name":"memory_sources","arguments":{"node_id":9223372036854775807}})",
       R"({"op":"why","node_id":9223372036854775807})"},
      {R"({"name":"memory_sources","arguments":{"node_id":9223372036854775808}})", "error -32602 node_id is required"},
      {R"({"name":"memory_sources","arguments":{"node_id":12.0}})", "error -32602 node_id is required"},
      {R"({"name":"memory_sources","arguments":{"node_id":"12"}})", "error -32602 node_id is required"},
      {R"({"name":"memory_sources"})", "error -32602 node_id is required"},
      {R"({"name":"search"})", "error -32602 unknown tool: search"},
      {R"({"arguments":{}})", "error -32602 missing tool name"},
      {R"({"name":5})", "error -32602 missing tool name"},
      {R"("search_memory")", "error -32602 missing tool name"},
  };
  for (const auto& [params, expected] : cases) EXPECT_EQ(sent_for(params), expected) << params;

  ScriptedBackend backend;
  auto missing = tools::call(nullptr, backend);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "missing params");
}

using vesk_mcp_test::ranked;

using vesk_mcp_test::text_of;

TEST(Tools, RepliesRendered) {
  const std::string banner_prefix = "\u2014 vesk served ";
  const std::string tail = " \u00b7 remove the vesk MCP server from your agent to stop this\n";
  const std::string footer = "\nCall memory_sources with a node_id to see where one came from.";

  proto::Response::Top top{{ranked(4, "repo", "acme/widget", false, 12, false), ranked(-9, "person", "Ana", true, 50, true)}};
  const std::string top_body = "Recent context, most relevant first:\n"
                               "- acme/widget (repo) \u2014 12 source(s) [node_id 4]\n"
                               "- Ana (person) \u2014 at least 50 source(s) [node_id -9]\n" + footer;
  proto::Response::Search search{{ranked(4, "repo", "acme/widget", true, 1, false), ranked(5, "doc", "Notes", false, 2, true)}, false};
  const std::string search_body = "From the user's screen history, most relevant first:\n"
                                  "- acme/widget (repo, name match) \u2014 1 source(s) [node_id 4]\n"
                                  "- Notes (doc, seen alongside) \u2014 at least 2 source(s) [node_id 5]\n" + footer;
  proto::Response::Why why;
  why.node_id = 4;
  for (int i = 0; i < 5; ++i) {
    proto::Source s;
    s.frame_id = 100 + i;
    s.observed_at_ms = 1700000000000 + i;
    if (i != 1) s.app_bundle_id = "org.mozilla.firefox";
    if (i == 2) s.document_url = "https://example.com/a?b";
    s.app_name = "not shown";
    why.sources.push_back(s);
  }
  const std::string why_body = "Sources for node_id 4:\n"
                               "- frame 100 at 1700000000000 in org.mozilla.firefox\n"
                               "- frame 101 at 1700000000001 in an unknown app\n"
                               "- frame 102 at 1700000000002 in org.mozilla.firefox \u2014 https://example.com/a?b\n"
                               "- frame 103 at 1700000000003 in org.mozilla.firefox\n"
                               "- frame 104 at 1700000000004 in org.mozilla.firefox\n";
  proto::Response::Why no_sources;
  no_sources.node_id = -2;

  struct Case {
    vesk_server::TransportResult<proto::Response> reply;
    std::string text;
    bool is_error;
  };
  const Case cases[] = {
      {proto::Response::Top{}, "No memories yet.", false},
      {proto::Response::Search{{}, true},
       "That search term is too short \u2014 the index needs at least 3 characters. Try a longer phrase, or call "
       "search_memory with no query for the current top entities.",
       false},
      {proto::Response::Search{{ranked(1, "a", "b", true, 1, false)}, true}, "That search term is too short \u2014 the index needs at least 3 characters. Try a longer phrase, or call search_memory with no query for the current top entities.", false},
      {proto::Response::Search{},
       "Nothing in the user's screen history matches that. It may not have been captured, or a blocklist rule may "
       "cover it.",
       false},
      {no_sources, "No visible sources for node_id -2.", false},
      {proto::Response::error("search failed: database is locked"), "search failed: database is locked", true},
      {proto::Response::ok("capturing"), "unexpected response", true},
      {std::unexpected(vesk_mcp_test::unreachable()), "vesk memory is not available right now.", true},
  };
  for (const auto& c : cases) {
    const auto result = tools::result_for(c.reply);
    EXPECT_EQ(text_of(result), c.text);
    EXPECT_EQ(result["isError"].get<bool>(), c.is_error) << c.text;
  }

  const std::pair<proto::Response, std::pair<std::string, int>> served_cases[] = {
      {top, {top_body, 2}}, {search, {search_body, 2}}, {why, {why_body, 1}}};
  for (const auto& [reply, expected] : served_cases) {
    const auto result = tools::result_for(reply);
    EXPECT_FALSE(result["isError"].get<bool>());
    const auto text = text_of(result);
    const auto newline = text.find('\n');
    EXPECT_EQ(text.substr(newline + 1), expected.first);
    EXPECT_EQ(text.substr(0, banner_prefix.size() + 2), banner_prefix + std::to_string(expected.second) + " ");
  }
}

TEST(Tools, ServedBannerCountsTheBodyOnly) {
  const std::pair<std::string, std::string> cases[] = {
      {"123456789", "\u2014 vesk served 3 memories, ~3 tokens \u00b7 remove the vesk MCP server from your agent to stop this\n123456789"},
      {"abcd\u00e9", "\u2014 vesk served 1 memories, ~2 tokens \u00b7 remove the vesk MCP server from your agent to stop this\nabcd\u00e9"},
      {"", "\u2014 vesk served 0 memories, ~0 tokens \u00b7 remove the vesk MCP server from your agent to stop this\n"},
  };
  std::uint64_t n = 3;
  for (const auto& [body, text] : cases) {
    const auto result = tools::served_result(body, n);
    EXPECT_EQ(text_of(result), text);
    const auto written = vesk_mcp::json_text(result);
    EXPECT_EQ(written.rfind("{\"content\":[{\"text\":\"\u2014 vesk served ", 0), 0u) << written;
    EXPECT_TRUE(written.ends_with("\",\"type\":\"text\"}],\"isError\":false}")) << written;
    n = n == 3 ? 1 : 0;
  }
}

}  // namespace
