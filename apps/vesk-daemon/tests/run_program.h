#pragma once
// Runs a program to its end with its standard input held open and unread by the test, and gives its
// exit status and both output streams.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vesk_testing/temp_dir.h"

extern char** environ;

namespace vesk_daemon_test {

struct ProgramRun {
  int status = -1;  // the exit status, or 128 + the signal that ended it
  std::string out;
  std::string err;
};

inline std::string read_whole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// args[0] is the program's path. Without `given`, a program that reads its standard input waits
// forever: the test keeps the pipe's write end open until the program has ended. With it, the
// program reads `given` and then the end of its input.
inline ProgramRun run_program(const std::vector<std::string>& args, const std::optional<std::string>& given = {}) {
  vesk_testing::TempDir dir("vesk-daemon-run");
  int input[2];
  EXPECT_EQ(::pipe2(input, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, (dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, (dir / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  EXPECT_EQ(::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(input[0]);
  if (given) {
    EXPECT_EQ(::write(input[1], given->data(), given->size()), static_cast<ssize_t>(given->size()));
    ::close(input[1]);
  }
  ProgramRun run;
  int wstatus = 0;
  EXPECT_EQ(::waitpid(pid, &wstatus, 0), pid);
  if (!given) ::close(input[1]);
  run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  run.out = read_whole(dir / "out");
  run.err = read_whole(dir / "err");
  return run;
}

}  // namespace vesk_daemon_test
