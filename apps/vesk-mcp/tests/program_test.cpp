// The vesk-mcp program as an agent meets it: a real process on pipes, the real socket of a fake
// daemon in a temporary HOME.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "scripted_backend.h"
#include "vesk_testing/fake_daemon.h"
#include "vesk_testing/scoped_env.h"
#include "vesk_testing/temp_dir.h"
#include "vesk_testing/temp_home.h"

// Passed to posix_spawn so that changes this process makes to its environment, such as the HOME
// set by ScopedEnv, reach the bridge.
extern char** environ;

namespace {

namespace proto = vesk_server::proto;

// status holds the exit code, or 128 plus the signal number when the bridge was killed by a
// signal.
struct Run {
  int status = -1;
  std::string out;
  std::string err;
};

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs the bridge with `input` on standard input; with `closed_output` its standard output is a
// pipe nobody reads from.
Run run_bridge(const std::string& input, bool closed_output = false) {
  // Input goes through a file rather than a pipe, so the bridge reads all of it and then sees end
  // of file.
  vesk_testing::TempDir dir("vesk-mcp-run");
  std::ofstream(dir / "in", std::ios::binary) << input;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, (dir / "in").c_str(), O_RDONLY, 0);
  int pipe_fds[2] = {-1, -1};
  // The read end is closed before spawning, so any write the bridge makes to its standard output
  // finds no reader.
  if (closed_output) {
    // O_CLOEXEC keeps the original write end out of the child. The dup2 copy on descriptor 1 stays
    // open across exec.
    EXPECT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
    ::close(pipe_fds[0]);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, (dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  posix_spawn_file_actions_addopen(&actions, 2, (dir / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  char* argv[] = {const_cast<char*>(VESK_MCP_BINARY), nullptr};
  pid_t pid = -1;
  EXPECT_EQ(::posix_spawn(&pid, VESK_MCP_BINARY, &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the write end is closed as well, leaving the bridge's descriptor 1 as the
  // only open end.
  if (closed_output) ::close(pipe_fds[1]);
  Run run;
  int wstatus = 0;
  EXPECT_EQ(::waitpid(pid, &wstatus, 0), pid);
  run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  // With closed_output there is no out file to read.
  if (!closed_output) run.out = read_file(dir / "out");
  run.err = read_file(dir / "err");
  return run;
}

// Splits on newlines. A final newline yields no empty last entry, so the count equals the number
// of reply lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Search replies echo the query into the label, so the test can see that the bridge trimmed it.
// Why requests get a daemon error, and anything else gets an empty top list.
proto::Response session_script(const proto::Request& request) {
  if (const auto* search = request.get_if<proto::Request::Search>()) {
    return proto::Response::Search{{vesk_mcp_test::ranked(42, "repo", "acme/" + search->query, true, 3, false)}, false};
  }
  if (request.is<proto::Request::Why>()) return proto::Response::error("no such node");
  return proto::Response::Top{};
}

// One session over the real socket: a CRLF-ended initialize, a notification, a blank line,
// non-JSON text and three tool calls, the last with no final newline.
TEST(Program, ServesAnAgentSessionAgainstTheDaemon) {
  vesk_testing::TempHome home;
  vesk_testing::FakeDaemon daemon(session_script);
  const auto run = run_bridge(
      "{\"jsonrpc\":\"2.0\",\"id\":0,\"method\":\"initialize\",\"params\":{}}\r\n"
      "{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}\n"
      "\n"
      "not json\n"
      "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"tools/call\",\"params\":{\"name\":\"search_memory\","
      "\"arguments\":{\"query\":\" widget \",\"limit\":5}}}\n"
      "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"tools/call\",\"params\":{\"name\":\"memory_sources\","
      "\"arguments\":{\"node_id\":42}}}\n"
      "{\"jsonrpc\":\"2.0\",\"id\":3,\"method\":\"tools/call\",\"params\":{\"name\":\"search_memory\"}}");  // no final newline
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  const auto lines = lines_of(run.out);
  // Only the initialize and the three tool calls get replies; the notification, the blank line and
  // the non-JSON line get none.
  ASSERT_EQ(lines.size(), 4u) << run.out;
  EXPECT_EQ(lines[0].rfind("{\"id\":0,\"jsonrpc\":\"2.0\",\"result\":{\"capabilities\"", 0), 0u);
  // The search reply puts the served banner for one node ahead of the rendered list and its
  // footer.
  EXPECT_EQ(lines[1],
            "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{\"content\":[{\"text\":\"\u2014 vesk served 1 memories, ~45 "
            "tokens \u00b7 remove the vesk MCP server from your agent to stop this\\nFrom the user's screen history, "
            "most relevant first:\\n- acme/widget (repo, name match) \u2014 3 source(s) [node_id 42]\\n\\nCall "
            "memory_sources with a node_id to see where one came from.\",\"type\":\"text\"}],\"isError\":false}}");
  // A daemon error becomes a tool result with isError true, not a JSON-RPC error.
  EXPECT_EQ(lines[2],
            "{\"id\":2,\"jsonrpc\":\"2.0\",\"result\":{\"content\":[{\"text\":\"no such node\",\"type\":\"text\"}],"
            "\"isError\":true}}");
  // The unterminated last line is still handled at end of input. With no query it asks for the top
  // list, which is empty here.
  EXPECT_EQ(lines[3],
            "{\"id\":3,\"jsonrpc\":\"2.0\",\"result\":{\"content\":[{\"text\":\"No memories yet.\",\"type\":\"text\"}],"
            "\"isError\":false}}");
  // The daemon sees the trimmed query, the caller's limit of 5, and the default limit of 20 for
  // the call without arguments.
  EXPECT_EQ(daemon.requests(), (std::vector<std::string>{"{\"op\":\"search\",\"query\":\"widget\",\"limit\":5}",
                                                         "{\"op\":\"why\",\"node_id\":42}", "{\"op\":\"top\",\"limit\":20}"}));
}

// No FakeDaemon is started, so each call fails to connect and both get the same not-available
// result. The bridge itself still exits 0 with nothing on standard error.
TEST(Program, ADaemonThatIsNotRunningIsAToolError) {
  vesk_testing::TempHome home;
  const auto run = run_bridge(
      "{\"id\":1,\"method\":\"tools/call\",\"params\":{\"name\":\"search_memory\"}}\n"
      "{\"id\":2,\"method\":\"tools/call\",\"params\":{\"name\":\"memory_sources\",\"arguments\":{\"node_id\":1}}}\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  const std::string unavailable =
      ",\"jsonrpc\":\"2.0\",\"result\":{\"content\":[{\"text\":\"vesk memory is not available right now.\","
      "\"type\":\"text\"}],\"isError\":true}}";
  EXPECT_EQ(lines_of(run.out), (std::vector<std::string>{"{\"id\":1" + unavailable, "{\"id\":2" + unavailable}));
}

TEST(Program, EndingsAndFailures) {
  vesk_testing::TempHome home;
  {
    // Empty input ends at once with status 0 and no output.
    const auto run = run_bridge("");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
  }
  {
    // A line that is not UTF-8 stops the loop after what came before it was answered.
    const auto run = run_bridge("{\"id\":1,\"method\":\"ping\"}\n\"\xff\"\n{\"id\":2,\"method\":\"ping\"}\n");
    // Status 1 with a single "vesk-mcp: " line on standard error; the second ping never gets a
    // reply.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(lines_of(run.out).size(), 1u);
    EXPECT_EQ(run.err.rfind("vesk-mcp: ", 0), 0u);
    EXPECT_TRUE(run.err.ends_with("\n"));
  }
  {
    // The agent closed our output: a quiet exit with status 0.
    const auto run = run_bridge("{\"id\":1,\"method\":\"ping\"}\n", /*closed_output=*/true);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
  }
  {
    // With HOME unset, the bridge exits 1 before answering anything, even a ping that needs no
    // daemon.
    vesk_testing::ScopedEnv no_home("HOME", std::nullopt);
    const auto run = run_bridge("{\"id\":1,\"method\":\"ping\"}\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "vesk-mcp: cannot locate the control socket\n");
  }
}

TEST(Program, AnOverlongLineIsDroppedAndTheNextOneAnswered) {
  vesk_testing::TempHome home;
  // 5 << 20 bytes of padding passes kMaxLine of 4 << 20, so the first line is dropped without a
  // reply. The next line, after its newline, is answered normally.
  const auto run = run_bridge("{\"id\":1,\"method\":\"ping\",\"pad\":\"" + std::string(5 << 20, 'x') +
                              "\"}\n{\"id\":2,\"method\":\"ping\"}\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(lines_of(run.out),
            (std::vector<std::string>{
                "{\"error\":{\"code\":-32601,\"message\":\"method not found: ping\"},\"id\":2,\"jsonrpc\":\"2.0\"}"}));
}

}  // namespace
