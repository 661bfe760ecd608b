// The official MCP TypeScript SDK, a client no one here wrote, drives the bridge end to end
// against a daemon on the real socket.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "scripted_backend.h"
#include "vesk_testing/fake_daemon.h"
#include "vesk_testing/temp_dir.h"
#include "vesk_testing/temp_home.h"

// Passed to posix_spawnp so that node is found on PATH and inherits this process's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace proto = vesk_server::proto;
using nlohmann::json;

// Search replies use matched false and 7 truncated sources, so the rendered line must read "seen
// alongside" and "at least 7". Why returns one source with a URL but no app id, which exercises
// the unknown-app wording.
proto::Response script(const proto::Request& request) {
  if (const auto* search = request.get_if<proto::Request::Search>()) {
    return proto::Response::Search{{vesk_mcp_test::ranked(42, "repo", "acme/" + search->query, false, 7, true)}, false};
  }
  if (const auto* why = request.get_if<proto::Request::Why>()) {
    proto::Response::Why reply;
    reply.node_id = why->node_id;
    proto::Source source;
    source.frame_id = 9;
    source.observed_at_ms = 1700000000000;
    source.document_url = "https://github.com/acme/widget";
    reply.sources.push_back(source);
    return reply;
  }
  return proto::Response::error("unexpected request");
}

using vesk_mcp_test::text_of;

TEST(SdkClient, InitializesListsAndCallsBothTools) {
  const fs::path sdk = VESK_MCP_SDK_DIR;
  // A missing SDK fails the test, naming the setup script, rather than skipping it.
  ASSERT_TRUE(fs::is_directory(sdk / "node_modules" / "@modelcontextprotocol" / "sdk"))
      << "the MCP SDK is installed by scripts/setup.sh";
  vesk_testing::TempHome home;
  vesk_testing::FakeDaemon daemon(script);

  // ES modules resolve packages beside the script, so the script runs from a folder that links
  // the installed packages.
  vesk_testing::TempDir dir("vesk-sdk");
  fs::copy_file(VESK_MCP_SDK_CLIENT, dir / "client.mjs");
  fs::create_directory_symlink(sdk / "node_modules", dir / "node_modules");

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input is /dev/null because the client script, given the bridge's path as its
  // argument, is what drives the bridge.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, (dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, (dir / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const std::string script_path = (dir / "client.mjs").string();
  char* argv[] = {const_cast<char*>("node"), const_cast<char*>(script_path.c_str()),
                  const_cast<char*>(VESK_MCP_BINARY), nullptr};
  pid_t pid = -1;
  ASSERT_EQ(::posix_spawnp(&pid, "node", &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  std::stringstream out, err;
  out << std::ifstream(dir / "out").rdbuf();
  err << std::ifstream(dir / "err").rdbuf();
  // A non-zero exit shows the client's standard error in the failure message.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << err.str();

  // The client writes one JSON document whose server, tools, search, sources and refused members
  // hold what each step returned.
  const json got = json::parse(out.str());
  EXPECT_EQ(got["server"], json({{"name", "vesk"}, {"version", "0.1.0"}}));
  ASSERT_EQ(got["tools"].size(), 2u);
  EXPECT_EQ(got["tools"][0]["name"], "search_memory");
  EXPECT_EQ(got["tools"][1]["name"], "memory_sources");
  EXPECT_EQ(got["tools"][1]["inputSchema"]["required"], json::array({"node_id"}));

  EXPECT_EQ(got["search"]["isError"], false);
  // The blank line between the entry and the hint comes from the footer's leading newline.
  EXPECT_TRUE(text_of(got["search"]).ends_with(
      "- acme/widget (repo, seen alongside) \u2014 at least 7 source(s) [node_id 42]\n\nCall memory_sources with a "
      "node_id to see where one came from."))
      << text_of(got["search"]);
  EXPECT_EQ(got["sources"]["isError"], false);
  // The why text has no footer, so it ends with the source line and its newline.
  EXPECT_TRUE(text_of(got["sources"]).ends_with(
      "Sources for node_id 42:\n- frame 9 at 1700000000000 in an unknown app \u2014 https://github.com/acme/widget\n"));
  // A memory_sources call without node_id reaches the SDK as a JSON-RPC error with code -32602,
  // not as a tool result.
  EXPECT_EQ(got["refused"]["code"], -32602);
  EXPECT_NE(got["refused"]["message"].get<std::string>().find("node_id is required"), std::string::npos);

  // Only the two valid calls reach the daemon; the refused call is stopped inside the bridge.
  EXPECT_EQ(daemon.requests(), (std::vector<std::string>{"{\"op\":\"search\",\"query\":\"widget\",\"limit\":3}",
                                                         "{\"op\":\"why\",\"node_id\":42}"}));
}

}  // namespace
