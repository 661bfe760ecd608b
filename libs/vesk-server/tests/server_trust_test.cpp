// The code check end to end: real client programs, installed or not, against a real server.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "server_fixture.h"

namespace vesk_test {
namespace {

// This is the refusal a write gets from an untrusted peer. The tests compare it whole.
constexpr const char* kRefused =
    "vesk cannot accept changes from this connection. If vesk was updated while it was running, quit it and open it "
    "again.";
constexpr const char* kRename = R"({"op":"rename","node_id":3,"label":"renamed"})";

// The file is copied to a staging name and then renamed over the target. The target path thus gets
// a new file instead of being rewritten in place, which is what a running copy must notice.
void install(const fs::path& from, const fs::path& to) {
  fs::path staging = to;
  staging += ".new";
  fs::copy_file(from, staging, fs::copy_options::overwrite_existing);
  ::chmod(staging.c_str(), 0755);
  fs::rename(staging, to);  // a new file, as an update or a rebuild leaves it
}

// A client program driven line by line through its standard input and output.
class Program {
 public:
  // Both pipes are close-on-exec. `dup2` onto 0 and 1 clears that flag on the copies, so only
  // stdin and stdout survive `execv`. If `execv` fails, the child exits with 127.
  explicit Program(std::vector<std::string> argv) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      std::vector<char*> args;
      // The pointers point into `argv`'s strings, which stay alive because the child only runs
      // until `execv` or `_exit`.
      for (auto& a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    // The parent keeps the write end of the program's stdin and the read end of its stdout.
    to_.reset(in[1]);
    from_.reset(out[0]);
  }
  // Closing the pipes first gives the program end of input. `SIGKILL` then ends it either way, and
  // `waitpid` reaps it.
  ~Program() {
    to_.reset();
    from_.reset();
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }

  // Sends one request line and gives the reply line the program printed.
  std::string ask(std::string_view line) {
    std::string out(line);
    out.push_back('\n');
    // A single `write` must take the whole line; a short write is reported as `<not sent>`.
    if (::write(to_.get(), out.data(), out.size()) != static_cast<ssize_t>(out.size())) return "<not sent>";
    std::string reply;
    char c;
    for (;;) {
      pollfd p{from_.get(), POLLIN, 0};
      // The reply is read one byte at a time, each with a 5 s wait, so a silent or closed program
      // gives `<no reply>` instead of hanging.
      if (::poll(&p, 1, 5000) != 1 || ::read(from_.get(), &c, 1) != 1) return "<no reply>";
      if (c == '\n') return reply;
      reply.push_back(c);
    }
  }

 private:
  pid_t pid_ = -1;
  UniqueFd to_;
  UniqueFd from_;
};

class Trust : public ::testing::Test {
 protected:
  // The client must be installed before the server starts, because the server's check is built on
  // the install folder. That is why `server_` is an optional emplaced here.
  void SetUp() override {
    install(kBuilt, install_dir_ / "vesk-mcp");
    server_.emplace(std::make_shared<vesk_platform::peer::InstalledPrograms>(install_dir_.path()));
  }

  std::vector<std::string> handled() { return server_->answerer().handled(); }

  // `kBuilt` is the client as built, outside the install folder; `VESK_PEER_CLIENT` supplies its
  // path.
  const fs::path kBuilt = VESK_PEER_CLIENT;
  TempHome home_;
  TempDir install_dir_{"vesk-install"};
  std::optional<RunningServer> server_;
};

TEST_F(Trust, AnInstalledCopyMayWrite) {
  Program client({(install_dir_ / "vesk-mcp").string(), server_->path().string()});
  // The installed copy is greeted as trusted, and its write reaches the answerer.
  EXPECT_EQ(client.ask(R"({"op":"hello"})"), Response::hello(true).serialize());
  EXPECT_EQ(client.ask(kRename), ok_line("rename"));
  EXPECT_EQ(handled(), std::vector<std::string>{"rename"});
}

TEST_F(Trust, TheSameProgramElsewhereMayOnlyRead) {
  Program client({kBuilt.string(), server_->path().string()});
  // The same bytes run from outside the install folder are greeted as untrusted.
  EXPECT_EQ(client.ask(R"({"op":"hello"})"), Response::hello(false).serialize());
  ::testing::internal::CaptureStderr();
  // Stderr is captured around each refused write to keep the server's refusal warning out of the
  // test output.
  EXPECT_EQ(client.ask(kRename), error_line(kRefused));
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(client.ask(R"({"op":"top"})"), ok_line("top"));
  EXPECT_EQ(handled(), std::vector<std::string>{"top"});
}

TEST_F(Trust, AScriptInTheInstallFolderIsNotTrusted) {
  const char* perl = "/usr/bin/perl";
  if (::access(perl, X_OK) != 0) GTEST_SKIP() << "no perl to run a script client";
  // The script sits in the install folder, yet the server still greets it as untrusted and refuses
  // its write.
  const fs::path script = install_dir_ / "vesk";
  std::ofstream(script) << "#!" << perl << "\n"
                        << R"(use Socket;
socket(my $s, PF_UNIX, SOCK_STREAM, 0) or die;
connect($s, pack_sockaddr_un($ARGV[0])) or die;
select((select($s), $| = 1)[0]);
$| = 1;
while (my $line = <STDIN>) { print $s $line; my $reply = <$s>; print $reply; }
)";
  ::chmod(script.c_str(), 0755);
  Program client({script.string(), server_->path().string()});
  EXPECT_EQ(client.ask(R"({"op":"hello"})"), Response::hello(false).serialize());
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(client.ask(kRename), error_line(kRefused));
  ::testing::internal::GetCapturedStderr();
  // The refused write never reached the answerer; the hello is not recorded as handled.
  EXPECT_TRUE(handled().empty());
}

TEST_F(Trust, ARunningCopyLosesTrustWhenItsFileIsReplaced) {
  Program client({(install_dir_ / "vesk-mcp").string(), server_->path().string()});
  EXPECT_EQ(client.ask(R"({"op":"hello"})"), Response::hello(true).serialize());
  // Replacing the file under a running copy takes its trust away at once, for both hello and
  // writes.
  install(kBuilt, install_dir_ / "vesk-mcp");
  EXPECT_EQ(client.ask(R"({"op":"hello"})"), Response::hello(false).serialize());
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(client.ask(kRename), error_line(kRefused));
  ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(handled().empty());

  // A new process started from the replaced file is trusted again.
  Program restarted({(install_dir_ / "vesk-mcp").string(), server_->path().string()});
  EXPECT_EQ(restarted.ask(kRename), ok_line("rename")) << "a restart runs the new file, which is trusted";
}

}  // namespace
}  // namespace vesk_test
