// The session-start hook: the scope it reads from the hook's JSON, and the real program against a
// fake daemon in a temporary HOME (a body, no body, an error, no daemon, a daemon that never answers).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "vesk_base/unique_fd.h"
#include "vesk_hook/hook.h"
#include "vesk_proto/socket_path.h"
#include "vesk_testing/fake_daemon.h"
#include "vesk_testing/temp_dir.h"
#include "vesk_testing/temp_home.h"

// Handed to posix_spawn, so the hook inherits the test's current environment, including what the
// test's TempHome sets up.
extern char** environ;

namespace {

namespace proto = vesk_server::proto;
using namespace std::chrono_literals;

// Status is the exit code, or 128 plus the signal number when a signal ended the hook.
struct HookRun {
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

// Input is written to a file first and opened as the child's fd 0. Output and errors go to files
// that are read only after waitpid, so they are complete.
HookRun run_hook(const std::string& input) {
  vesk_testing::TempDir dir("vesk-hook-run");
  std::ofstream(dir / "in", std::ios::binary) << input;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, (dir / "in").c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, (dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, (dir / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  char* argv[] = {const_cast<char*>(VESK_HOOK_BINARY), nullptr};
  pid_t pid = -1;
  EXPECT_EQ(::posix_spawn(&pid, VESK_HOOK_BINARY, &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  HookRun run;
  int wstatus = 0;
  EXPECT_EQ(::waitpid(pid, &wstatus, 0), pid);
  // For example, a hook killed by SIGKILL (9) reports 137, which fails the status checks against
  // 0.
  run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  run.out = read_file(dir / "out");
  run.err = read_file(dir / "err");
  return run;
}

// Both session_id and cwd are present, so the full scope is expected. The other members are
// ignored by session_scope.
constexpr char kSessionStart[] =
    R"({"session_id":"s-1","transcript_path":"/t.jsonl","cwd":"/work/acme","hook_event_name":"SessionStart","source":"startup"})";

TEST(SessionScope, TakesTheSessionAndItsWorkingFolder) {
  struct Case {
    const char* input;
    std::optional<proto::WorkScopeHint> scope;
  };
  proto::WorkScopeHint full;
  full.agent = "claude";
  full.session_id = "s-1";
  full.cwd = "/work/acme";
  proto::WorkScopeHint cwd_only;
  cwd_only.agent = "claude";
  cwd_only.cwd = "/w";
  // Only the second case keeps a scope, through cwd alone. An object with neither member, a JSON
  // array, non-JSON text and empty input all give no scope.
  const Case cases[] = {
      {kSessionStart, full},
      {R"({"cwd":"/w","session_id":7})", cwd_only},  // a member of the wrong type is left out
      {R"({"source":"resume"})", std::nullopt},
      {R"(["/w"])", std::nullopt},
      {"not json", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(vesk_hook::session_scope(c.input), c.scope) << c.input;
}

TEST(HookProgram, PrintsTheBodyForTheSessionsFolder) {
  vesk_testing::TempHome home;
  // The expected request line pins the wire form: the op, then the scope's agent, session_id and
  // cwd in that order.
  vesk_testing::FakeDaemon daemon([](const proto::Request&) {
    proto::Response::Inject inject;
    inject.enabled = true;
    inject.body = "## Context\nacme: flaky build\n";
    inject.tokens = 9;
    inject.included = 1;
    inject.package_id = "p1";
    return inject;
  });
  const HookRun run = run_hook(kSessionStart);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "## Context\nacme: flaky build\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(daemon.requests(),
            (std::vector<std::string>{
                R"({"op":"inject","scope":{"agent":"claude","session_id":"s-1","cwd":"/work/acme"}})"}));
}

// Each reply lacks a body for a different reason. The hook must still make exactly one request,
// print nothing and exit 0.
TEST(HookProgram, PrintsNothingWithoutABody) {
  struct Case {
    const char* name;
    proto::Response reply;
  };
  proto::Response::Inject none_ready;
  none_ready.enabled = true;
  const Case cases[] = {
      {"no context ready", none_ready},
      {"switched off", proto::Response::Inject{}},
      {"an error reply", proto::Response::error("inject failed")},
  };
  for (const Case& c : cases) {
    // A fresh home and daemon for each case keeps the request count to that case's one request.
    vesk_testing::TempHome home;
    vesk_testing::FakeDaemon daemon([&](const proto::Request&) { return c.reply; });
    const HookRun run = run_hook(kSessionStart);
    EXPECT_EQ(run.status, 0) << c.name;
    EXPECT_EQ(run.out, "") << c.name;
    EXPECT_EQ(daemon.requests().size(), 1u) << c.name;
  }
}

// Nothing listens at the socket path, yet the hook exits 0 with nothing on either output.
TEST(HookProgram, PrintsNothingAndSucceedsWithoutADaemon) {
  vesk_testing::TempHome home;
  const HookRun run = run_hook(kSessionStart);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
}

// A socket that takes the connection into its backlog and never answers.
TEST(HookContext, GivesUpOnADaemonThatNeverAnswers) {
  vesk_testing::TempHome home;
  const auto path = vesk_server::default_socket_path();
  ASSERT_TRUE(path);
  // The bind needs the socket's folder to exist under the temporary HOME.
  std::filesystem::create_directories(path->parent_path());
  vesk_base::UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  ASSERT_TRUE(listener);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Checked first because strcpy would overrun sun_path with a longer path.
  ASSERT_LT(path->string().size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, path->c_str());
  ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // The connection lands in the backlog and is never accepted, so only the 100ms timeout can end
  // the exchange with empty text.
  ASSERT_EQ(::listen(listener.get(), 4), 0);
  EXPECT_EQ(vesk_hook::context_for(kSessionStart, *path, 100ms), "");
}

}  // namespace
