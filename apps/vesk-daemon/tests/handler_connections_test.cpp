// connections: the four coding-agent tools, detected from their folders and registered from
// their files, with the commands that would register them.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "reads_seed.h"
#include "socket/reads/agent_connections.h"
#include "vesk_daemon/cli/install.h"
#include "vesk_proto/replies_status.h"
#include "vesk_testing/temp_dir.h"

namespace vesk_daemon::testing {
namespace {

namespace fs = std::filesystem;
using vesk_server::proto::CliStatus;

void write_file(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

std::vector<std::string> names(const std::vector<CliStatus>& clis) {
  std::vector<std::string> out;
  for (const auto& c : clis) out.push_back(c.name);
  return out;
}

struct HomeCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;  // relative path, text ("" with a trailing "/": a folder)
  std::array<bool, 4> detected;
  std::array<bool, 4> registered;
};

TEST(AgentConnectionsTest, DetectionAndRegistrationFollowTheUsersFiles) {
  const HomeCase setups[] = {
      {"nothing installed", {}, {false, false, false, false}, {false, false, false, false}},
      {"Claude Code with the hook but not the bridge",
       {{".claude/settings.json", R"({"hooks":{"SessionStart":[{"command":"/opt/vesk-hook"}]}})"}},
       {true, false, false, false},
       {false, false, false, false}},
      {"Claude Code with both",
       {{".claude/settings.json", "vesk-hook"}, {".claude.json", R"({"mcpServers":{"vesk":{"command":"vesk-mcp"}}})"}},
       {true, false, false, false},
       {true, false, false, false}},
      {"the bridge file without the folder", {{".claude.json", "vesk-mcp"}}, {false, false, false, false},
       {false, false, false, false}},
      {"Codex registered", {{".codex/config.toml", "[mcp_servers.other]\ncommand = \"/x/vesk-mcp\"\n"}},
       {false, true, false, false},
       {false, true, false, false}},
      {"Cursor and Gemini are only detected", {{".cursor/", ""}, {".gemini/", ""}}, {false, false, true, true},
       {false, false, false, false}},
  };
  for (const HomeCase& setup : setups) {
    vesk_testing::TempDir home("vesk-connections");
    for (const auto& [path, text] : setup.files) {
      if (path.ends_with('/')) fs::create_directories(home.path() / path);
      else write_file(home.path() / path, text);
    }
    const auto clis = socket::reads::agent_connections(home.path(), "/opt/vesk/bin/vesk-mcp");
    ASSERT_EQ(names(clis), (std::vector<std::string>{"Claude Code", "Codex", "Cursor", "Gemini CLI"})) << setup.name;
    for (std::size_t i = 0; i < clis.size(); ++i) {
      EXPECT_EQ(clis[i].detected, setup.detected[i]) << setup.name << ": " << clis[i].name;
      EXPECT_EQ(clis[i].registered, setup.registered[i]) << setup.name << ": " << clis[i].name;
    }
    EXPECT_EQ(clis[0].command,
              "'/opt/vesk/bin/vesk-daemon' install --apply --agent claude && claude mcp add --scope user vesk "
              "'/opt/vesk/bin/vesk-mcp'")
        << setup.name;
    EXPECT_EQ(clis[1].command, "'/opt/vesk/bin/vesk-daemon' install --apply --agent codex") << setup.name;
    EXPECT_EQ(clis[2].command, "");
    EXPECT_EQ(clis[3].command, "");
  }
}

TEST(AgentConnectionsTest, AProgramPathWithAQuoteReadsBackUnchangedInAShell) {
  vesk_testing::TempDir home("vesk-connections");
  const auto clis = socket::reads::agent_connections(home.path(), "/opt/it's here/vesk-mcp");
  const std::string command = clis[1].command;
  const std::string word = command.substr(0, command.find(" install"));
  EXPECT_EQ(word, R"('/opt/it'"'"'s here/vesk-daemon')");
  // The shell's own reading of the quoted word.
  const fs::path out = home.path() / "echoed";
  const std::string script = "printf '%s' " + word + " > '" + out.string() + "'";
  ASSERT_EQ(std::system(script.c_str()), 0);
  std::ifstream in(out);
  const std::string echoed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(echoed, "/opt/it's here/vesk-daemon");
}

class ConnectionsTest : public ReadsTest {};

TEST_F(ConnectionsTest, TheRequestReadsTheUsersHomeAndNamesTheProgramsBesideTheDaemon) {
  write_file(home_.path() / ".codex/config.toml", "vesk-mcp");
  const auto reply = send(Request::Connections{});
  const auto* connections = reply.get_if<Response::Connections>();
  ASSERT_NE(connections, nullptr) << reply.debug();
  ASSERT_EQ(connections->clis.size(), 4u);
  EXPECT_TRUE(connections->clis[1].detected);
  EXPECT_TRUE(connections->clis[1].registered);
  const auto program = cli::install::own_program_path();
  ASSERT_TRUE(program);
  EXPECT_NE(connections->clis[0].command.find("'" + (program->parent_path() / "vesk-mcp").string() + "'"),
            std::string::npos)
      << connections->clis[0].command;
}

}  // namespace
}  // namespace vesk_daemon::testing
