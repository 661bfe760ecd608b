// The installed-programs check against real processes: a child connects to a listening socket
// and then replaces itself with the program under test, so the check sees that program running.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vesk_base/unique_fd.h"
#include "vesk_platform/peer.h"
#include "vesk_testing/temp_dir.h"

namespace fs = std::filesystem;
using vesk_base::UniqueFd;
using vesk_platform::peer::InstalledPrograms;
using vesk_testing::TempDir;

namespace {

// Any id other than the test's own, used by the root-only tests as a foreign owner and a foreign
// user.
constexpr uid_t kNobody = 65534;

// The resolved file behind the first executable sleep, so copies come from the real program and
// not a link; an empty result makes SetUp skip.
std::string sleep_program() {
  for (const char* p : {"/usr/bin/sleep", "/bin/sleep"})
    if (::access(p, X_OK) == 0) return fs::canonical(p).string();
  return {};
}

// Copies under a sibling name and sets the mode before renaming over the target, so the name
// switches in one step while a process running the old file keeps the old inode.
void install(const fs::path& from, const fs::path& to, mode_t mode = 0755) {
  fs::path staging = to;
  staging += ".new";
  fs::copy_file(from, staging, fs::copy_options::overwrite_existing);
  ::chmod(staging.c_str(), mode);
  fs::rename(staging, to);  // a new inode, as a package manager or a rebuild leaves it
}

// A child process that connected to us and then became `program`.
class Peer {
 public:
  Peer(const fs::path& socket_path, std::vector<std::string> argv, uid_t as_user = ::geteuid()) {
    int ready[2];
    // The child never writes; its write end closes on a successful execv or on _exit, so the
    // parent's read returns end of file only once the child is past its setup.
    if (::pipe2(ready, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::setpgid(0, 0);  // so that whatever the program starts goes with it
      int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
      // The group goes first, because after setuid gives up root the process may no longer change
      // it. The user's number doubles as the group number.
      if (as_user != ::geteuid() && (::setgid(as_user) != 0 || ::setuid(as_user) != 0)) ::_exit(90);
      int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);  // inherited by the program: not close-on-exec
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::strncpy(addr.sun_path, socket_path.c_str(), sizeof addr.sun_path - 1);
      // Connecting before execv makes the recorded pid this process's, which it keeps across
      // execv, so the check sees the program that replaces it.
      if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ::_exit(91);
      std::vector<char*> args;
      for (auto& a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      ::execv(args[0], args.data());
      ::_exit(92);
    }
    ::close(ready[1]);
    char byte;
    while (::read(ready[0], &byte, 1) < 0 && errno == EINTR) {
    }
    ::close(ready[0]);  // closed on exec: the program runs now
  }
  // Kills the process group made by setpgid, which exists because the constructor waited for exec,
  // then reaps the child.
  ~Peer() {
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

class PeerTrust : public ::testing::Test {
 protected:
  void SetUp() override {
    sleep_ = sleep_program();
    if (sleep_.empty()) GTEST_SKIP() << "no sleep program";
    ::chmod(sockets_.path().c_str(), 0755);
    socket_path_ = sockets_.path() / "s.sock";
    listener_.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socket_path_.c_str(), sizeof addr.sun_path - 1);
    // After bind the socket gets mode 0777 and its folder was made 0755, so a peer running as
    // another user can reach the socket and connect.
    ASSERT_EQ(::bind(listener_.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::chmod(socket_path_.c_str(), 0777);
    ASSERT_EQ(::listen(listener_.get(), 16), 0);
    install(sleep_, install_.path() / "vesk-hook");
  }

  int accept_one() {
    // Waits up to 5 s; on timeout -1 goes on to the check, which then fails because no credentials
    // can be read from it.
    pollfd waiting{listener_.get(), POLLIN, 0};
    if (::poll(&waiting, 1, 5000) != 1) {
      ADD_FAILURE() << "the peer never connected";
      return -1;
    }
    // Kept open until the fixture ends, so a descriptor stays valid after its Peer is gone.
    accepted_.emplace_back(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    return accepted_.back().get();
  }

  // Runs `program` as a connected peer and asks the check about it.
  bool trusted(const std::string& program, uid_t as_user = ::geteuid()) {
    // sleep 30 outlives the check; the Peer is killed only when this function returns.
    Peer peer(socket_path_, {program, "30"}, as_user);
    auto answer = InstalledPrograms(install_.path()).is_trusted_code(accept_one());
    EXPECT_TRUE(answer.has_value());
    return answer.value_or(false);
  }

  std::string sleep_;
  TempDir install_{"vesk-peer"};
  TempDir sockets_{"vesk-peer"};
  fs::path socket_path_;
  UniqueFd listener_;
  std::vector<UniqueFd> accepted_;
};

TEST_F(PeerTrust, CredentialsAreThoseOfTheConnectingProcess) {
  Peer peer(socket_path_, {sleep_, "30"});
  auto creds = vesk_platform::peer::credentials(accept_one());
  ASSERT_TRUE(creds.has_value());
  EXPECT_EQ(creds->pid, peer.pid());
  EXPECT_EQ(creds->uid, ::geteuid());
}

TEST_F(PeerTrust, CredentialsOfSomethingThatIsNoSocketAreAFailure) {
  int p[2];
  ASSERT_EQ(::pipe2(p, O_CLOEXEC), 0);
  const UniqueFd read_end(p[0]), write_end(p[1]);
  auto creds = vesk_platform::peer::credentials(read_end.get());
  EXPECT_FALSE(creds.has_value());
  auto answer = InstalledPrograms(install_.path()).is_trusted_code(read_end.get());
  EXPECT_FALSE(answer.has_value());
}

TEST_F(PeerTrust, AnInstalledCopyIsTrustedAndTheSameProgramElsewhereIsNot) {
  EXPECT_TRUE(trusted((install_.path() / "vesk-hook").string()));
  // The same bytes outside the install folder are another inode: identity decides, not content.
  EXPECT_FALSE(trusted(sleep_));
}

TEST_F(PeerTrust, EveryProgramNameCountsAndNoOtherDoes) {
  for (const char* name : {"vesk-daemon", "vesk-mcp", "vesk"}) {
    install(sleep_, install_.path() / name);
    EXPECT_TRUE(trusted((install_.path() / name).string())) << name;
  }
  install(sleep_, install_.path() / "vesk-helper");
  EXPECT_FALSE(trusted((install_.path() / "vesk-helper").string()));
}

TEST_F(PeerTrust, AScriptInTheInstallFolderRunsAnInterpreterThatIsNotTrusted) {
  fs::path script = install_.path() / "vesk";
  // For a #! file the kernel runs /bin/sh, so /proc/PID/exe is the shell; the trailing exit keeps
  // the shell from replacing itself with sleep.
  std::ofstream(script) << "#!/bin/sh\n" << sleep_ << " \"$1\"\nexit 0\n";
  ::chmod(script.c_str(), 0755);
  EXPECT_FALSE(trusted(script.string()));
}

TEST_F(PeerTrust, ARunningProgramWhoseFileWasReplacedIsNoLongerTrusted) {
  fs::path program = install_.path() / "vesk-hook";
  Peer peer(socket_path_, {program.string(), "30"});
  int fd = accept_one();
  InstalledPrograms check(install_.path());
  EXPECT_EQ(check.is_trusted_code(fd), true);
  // The rename puts a new inode at the name while the peer still runs the old one, so the answer
  // turns false.
  install(sleep_, program);
  EXPECT_EQ(check.is_trusted_code(fd), false);
}

TEST_F(PeerTrust, APeerThatHasGoneIsNotTrusted) {
  int fd;
  {
    Peer peer(socket_path_, {(install_.path() / "vesk-hook").string(), "30"});
    fd = accept_one();
  }
  // The peer was killed and reaped when its scope ended; the socket still yields its credentials,
  // so the answer is false rather than an error.
  auto answer = InstalledPrograms(install_.path()).is_trusted_code(fd);
  ASSERT_TRUE(answer.has_value());
  EXPECT_FALSE(*answer);
}

TEST_F(PeerTrust, FoldersAndFilesThatOthersCanChangeAreNotTrusted) {
  fs::path program = install_.path() / "vesk-hook";
  struct Case {
    const char* what;
    mode_t dir_mode;
    mode_t file_mode;
    bool trusted;
  };
  const Case cases[] = {
      {"owner-only folder and file", 0700, 0700, true},
      {"readable by all", 0755, 0755, true},
      {"folder writable by the group", 0770, 0755, false},
      {"folder writable by all", 0777, 0755, false},
      {"folder writable by all, sticky", 01777, 0755, false},
      {"file writable by the group", 0755, 0775, false},
      {"file writable by all", 0755, 0757, false},
  };
  // Each case sets both modes and starts a fresh peer; a sticky folder writable by all still
  // fails.
  for (const auto& c : cases) {
    ::chmod(install_.path().c_str(), c.dir_mode);
    ::chmod(program.c_str(), c.file_mode);
    EXPECT_EQ(trusted(program.string()), c.trusted) << c.what;
  }
}

TEST_F(PeerTrust, LinksAreNotFollowed) {
  TempDir elsewhere("vesk-peer");
  install(sleep_, elsewhere.path() / "vesk-hook");
  fs::path link = install_.path() / "vesk-mcp";
  // Running the link runs its target, which is not a plain file in the folder, and the link itself
  // is skipped.
  fs::create_symlink(elsewhere.path() / "vesk-hook", link);
  EXPECT_FALSE(trusted(link.string()));

  // The folder itself named through a link.
  fs::path dir_link = elsewhere.path() / "bin";
  fs::create_directory_symlink(install_.path(), dir_link);
  Peer peer(socket_path_, {(install_.path() / "vesk-hook").string(), "30"});
  // A folder named through a link to the real install folder still gives false, even though the
  // running program sits there.
  auto answer = InstalledPrograms(dir_link).is_trusted_code(accept_one());
  EXPECT_EQ(answer, false);
}

TEST_F(PeerTrust, FilesOfAnotherUserAreNotTrusted) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files away";
  fs::path program = install_.path() / "vesk-hook";
  // First the file is given away, then the folder; either one alone ends trust.
  ASSERT_EQ(::chown(program.c_str(), kNobody, kNobody), 0);
  EXPECT_FALSE(trusted(program.string()));
  ASSERT_EQ(::chown(program.c_str(), 0, 0), 0);
  ASSERT_EQ(::chown(install_.path().c_str(), kNobody, kNobody), 0);
  EXPECT_FALSE(trusted(program.string()));
}

TEST_F(PeerTrust, APeerOfAnotherUserIsNotTrustedEvenRunningAnInstalledProgram) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a peer as another user";
  ::chmod(install_.path().c_str(), 0755);
  // The folder is opened to all so that the peer, running as the other user, can reach the
  // program.
  EXPECT_FALSE(trusted((install_.path() / "vesk-hook").string(), kNobody));
}

TEST(PeerOwnPrograms, TheDefaultCheckLooksBesideThisExecutable) {
  auto programs = InstalledPrograms::beside_own_executable();
  ASSERT_TRUE(programs.has_value());
  EXPECT_EQ(programs->install_dir(), fs::canonical("/proc/self/exe").parent_path());
}

}  // namespace
