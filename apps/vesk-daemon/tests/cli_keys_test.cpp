// The key commands as the user runs them: keys piped in or typed at a pseudo-terminal, stored
// directly or through a daemon, and the terminal's echo restored on every way out.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "vesk_base/unique_fd.h"
#include "vesk_platform/keychain.h"
#include "vesk_proto/socket_path.h"
#include "vesk_store/key.h"
#include "vesk_store/store.h"
#include "vesk_testing/fake_daemon.h"
#include "vesk_testing/temp_dir.h"
#include "vesk_testing/temp_home.h"
#include "vesk_testing/wait.h"
#include "cli_home_fixture.h"

// The child is spawned with this process's environment unchanged.
extern char** environ;

namespace {

using vesk_server::proto::Request;
using vesk_server::proto::Response;
using vesk_daemon_test::veskd;

class KeyCommandsTest : public vesk_daemon_test::CliHomeTest {
 protected:
  // Returns nothing both when no credential is stored and when the read fails; a failed read still
  // fails the test through EXPECT_TRUE.
  std::optional<std::string> stored(std::string_view service) {
    // A fresh read-only open on each call sees whatever the command's separate process has
    // written.
    auto store = vesk_store::StoreReader::open_readonly_default(*key_);
    EXPECT_TRUE(store);
    auto value = store->stored_provider_credential(service);
    EXPECT_TRUE(value);
    return value ? *value : std::nullopt;
  }
};

// "vk." plus 64 lowercase letters is 67 characters, the count the success message reports; the
// same text with uppercase letters is rejected.
const std::string kDeviceCredential = "vk." + std::string(64, 'a');

TEST_F(KeyCommandsTest, APipedKeyIsTrimmedCheckedAndStoredWithoutAPrompt) {
  struct Case {
    std::string word;
    std::string input;
    int status;
    std::string service;
    std::string stored;  // "" when nothing may be stored
    std::string out_or_error;
  };
  // 20 ASCII letters and 20 two-byte letters: 40 characters in 60 bytes, so "stored 40 characters"
  // shows the count is of characters, not bytes.
  const std::string forty_letters = std::string(20, 'a').append("\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
                                                                 "\u00f8\u00f8\u00f8\u00f8\u00f8\u00f8\u00f8\u00f8\u00f8\u00f8");
  // "  sk-relate \r\n" trims to the 9-character "sk-relate"; empty input to service-token fails
  // the credential check rather than reporting that no key was given.
  const std::vector<Case> cases = {
      {"relate-key", "  sk-relate \r\n", 0, "vesk.relate.provider", "sk-relate",
       "stored 9 characters in the encrypted store (vesk.relate.provider)\n"
       "relation extraction will pick it up on its next pass — no restart needed\n"},
      {"embed-key", forty_letters + "\n", 0, "vesk.embed.provider", forty_letters,
       "stored 40 characters in the encrypted store (vesk.embed.provider)\n"
       "cloud clustering will pick it up on its next pass — no restart needed\n"},
      {"service-token", kDeviceCredential + "\n", 0, "vesk.service.access", kDeviceCredential,
       "stored 67 characters in the encrypted store (vesk.service.access)\n"
       "Vesk service access (operator provisioning) will pick it up on its next pass — no restart needed\n"},
      {"service-token", "vk." + std::string(64, 'A') + "\n", 1, "vesk.service.access", "",
       "invalid Vesk-issued device credential"},
      {"service-token", "", 1, "vesk.service.access", "", "invalid Vesk-issued device credential"},
      {"relate-key", "", 1, "vesk.relate.provider", "", "no key given; nothing was stored"},
      {"embed-key", "   \n", 1, "vesk.embed.provider", "", "no key given; nothing was stored"},
      {"embed-key", "\xff\xfe\n", 1, "vesk.embed.provider", "", "not valid UTF-8"},
  };
  for (const auto& c : cases) {
    // The extra argument must not change the outcome of any case.
    const auto run = veskd({c.word, "ignored-argument"}, c.input);
    EXPECT_EQ(run.status, c.status) << c.word << " " << run.err;
    if (c.status == 0) {
      EXPECT_EQ(run.out, c.out_or_error);
      // stdin is a pipe here, so the command must not prompt on stderr.
      EXPECT_EQ(run.err.find("Paste"), std::string::npos) << "no prompt without a terminal";
      EXPECT_EQ(stored(c.service), c.stored);
    } else {
      EXPECT_NE(run.err.find(c.out_or_error), std::string::npos) << run.err;
      EXPECT_EQ(run.out, "");
    }
    // Checked on every case, failures included: the key never reaches stderr.
    EXPECT_EQ(run.err.find("sk-relate"), std::string::npos) << "the key is never printed";
  }
}

TEST_F(KeyCommandsTest, ARunningDaemonIsGivenTheKeyAndAnOldKeychainCopyIsRemoved) {
  auto keychain = vesk_platform::keychain::system_keychain();
  const std::string old = "sk-old";
  // An older copy under the same service, for account "default", which the command must delete.
  ASSERT_TRUE(keychain->write("vesk.relate.provider", "default",
                              std::span(reinterpret_cast<const std::uint8_t*>(old.data()), old.size())));
  std::vector<std::string> sent;
  {
    vesk_testing::FakeDaemon daemon([](const Request&) { return Response::ok(); });
    const auto run = veskd({"relate-key"}, "sk-new\n");
    EXPECT_EQ(run.status, 0) << run.err;
    sent = daemon.requests();
  }
  ASSERT_EQ(sent.size(), 1u);
  // Exactly one request, naming the service by its short name with the trimmed key.
  EXPECT_EQ(Request::deserialize(sent[0]).value(), Request(Request::SetProviderCredential{"relate", "sk-new"}));
  // The daemon stores it; the command does not write beside it.
  EXPECT_EQ(stored("vesk.relate.provider"), std::nullopt);
  EXPECT_FALSE(keychain->read("vesk.relate.provider", "default"));
}

TEST_F(KeyCommandsTest, AKeyIsNeverSentToASocketInAFolderOthersCanEnter) {
  std::vector<std::string> sent;
  {
    vesk_testing::FakeDaemon daemon([](const Request&) { return Response::ok(); });
    // Group and others may enter the socket's folder, so the command must not send the key there.
    std::filesystem::permissions(daemon.path().parent_path(), std::filesystem::perms::owner_all |
                                                                  std::filesystem::perms::group_exec |
                                                                  std::filesystem::perms::others_exec);
    const auto run = veskd({"relate-key"}, "sk-secret\n");
    EXPECT_EQ(run.status, 0) << run.err;
    sent = daemon.requests();
  }
  EXPECT_TRUE(sent.empty());
  // No daemon holds the lock, so the command stores the key itself.
  EXPECT_EQ(stored("vesk.relate.provider"), "sk-secret");
}

// The program on a pseudo-terminal; the test holds the terminal's other end.
class OnTerminal {
 public:
  // openpty gives a linked pair; the child gets the slave end as stdin, stdout and stderr, so it
  // sees a real terminal while the test works the master end.
  explicit OnTerminal(const std::vector<std::string>& words) {
    int master = -1;
    int slave = -1;
    EXPECT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    master_ = vesk_base::UniqueFd(master);
    slave_ = vesk_base::UniqueFd(slave);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd : {0, 1, 2}) posix_spawn_file_actions_adddup2(&actions, slave, fd);
    std::vector<std::string> args = {VESK_DAEMON_BINARY};
    args.insert(args.end(), words.begin(), words.end());
    std::vector<char*> argv;
    // The pointers refer into args, which outlives the spawn call.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Both ends stay open in this process, so echoing() can read the slave's attributes while the
    // child runs.
    EXPECT_EQ(::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
  }
  ~OnTerminal() {
    // Kills and reaps a child that was never waited for, so a failed assertion leaves no process
    // behind.
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  // Whatever the terminal showed so far, read without blocking.
  const std::string& shown() {
    char buf[4096];
    while (true) {
      pollfd p{master_.get(), POLLIN, 0};
      // A zero timeout makes the poll return at once; output accumulates in shown_, so later calls
      // include everything read earlier.
      if (::poll(&p, 1, 0) != 1) break;
      const ssize_t n = ::read(master_.get(), buf, sizeof buf);
      // End of file or a read error ends the read as well.
      if (n <= 0) break;
      shown_.append(buf, static_cast<std::size_t>(n));
    }
    return shown_;
  }
  bool echoing() const {
    termios attributes{};
    EXPECT_EQ(::tcgetattr(slave_.get(), &attributes), 0);
    // The child clears ECHO while reading a secret; the tests check that it comes back.
    return (attributes.c_lflag & ECHO) != 0;
  }
  // Bytes written to the master arrive as the child's terminal input.
  void type(std::string_view text) { EXPECT_EQ(::write(master_.get(), text.data(), text.size()), static_cast<ssize_t>(text.size())); }
  // The exit status, or 128 + the signal that ended it.
  int wait() {
    int wstatus = 0;
    EXPECT_EQ(::waitpid(pid_, &wstatus, 0), pid_);
    // Reset so the destructor does not signal a process already reaped.
    pid_ = -1;
    // For example, a child ended by SIGTERM (15) gives 143.
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  }
  pid_t pid() const { return pid_; }

 private:
  vesk_base::UniqueFd master_;
  vesk_base::UniqueFd slave_;
  pid_t pid_ = -1;
  std::string shown_;
};

TEST_F(KeyCommandsTest, AKeyTypedAtATerminalIsNotShownAndEchoComesBack) {
  OnTerminal terminal({"relate-key"});
  // Echo switched off means the child is now waiting for the key.
  ASSERT_TRUE(vesk_testing::wait_until([&] { return !terminal.echoing(); }));
  EXPECT_NE(terminal.shown().find("Paste the relation extraction API key"), std::string::npos);
  terminal.type("sk-typed-secret\n");
  EXPECT_EQ(terminal.wait(), 0);
  EXPECT_TRUE(terminal.echoing());
  // The typed key must not appear anywhere the terminal showed.
  EXPECT_EQ(terminal.shown().find("sk-typed-secret"), std::string::npos) << terminal.shown();
  // "sk-typed-secret" is 15 characters.
  EXPECT_NE(terminal.shown().find("stored 15 characters"), std::string::npos) << terminal.shown();
  EXPECT_EQ(stored("vesk.relate.provider"), "sk-typed-secret");
}

TEST_F(KeyCommandsTest, EchoComesBackWhenTheEntryIsInterrupted) {
  for (const int signal_number : {SIGINT, SIGTERM}) {
    OnTerminal terminal({"embed-key"});
    ASSERT_TRUE(vesk_testing::wait_until([&] { return !terminal.echoing(); }));
    terminal.type("sk-half");
    // The signal arrives mid-entry, before any newline is typed.
    ASSERT_EQ(::kill(terminal.pid(), signal_number), 0);
    // The status must report death by that same signal, yet echo must still be restored.
    EXPECT_EQ(terminal.wait(), 128 + signal_number);
    EXPECT_TRUE(terminal.echoing()) << signal_number;
  }
  // Neither interrupted entry stores the half-typed key.
  EXPECT_EQ(stored("vesk.embed.provider"), std::nullopt);
}

}  // namespace
