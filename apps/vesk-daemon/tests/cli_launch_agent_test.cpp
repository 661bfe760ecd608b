// The launch agent and the veskd link: the earlier unit set aside, the first backup kept, where
// the link goes, which links it replaces, and the PATH note.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdio>
#include <sstream>

#include "install_fixture.h"
#include "vesk_daemon/cli/launch_agent.h"

namespace {

using namespace vesk_daemon_test;
using vesk_daemon::cli::install::install_command_alias;
using vesk_daemon::cli::install::write_launch_agent;

// Tests the launch-agent writer and the command-alias installer against a fixture home, capturing
// everything they print in a stream. The launch-agent tests check four things: an earlier unit is
// renamed to a .vesk-legacy file and disabled through systemctl, an existing current unit is
// copied to .vesk-backup only on the first run, a second run rewrites the unit from unit_text, and
// a missing home is an error. The link tests call install_command_alias with a Machine they edit
// between calls. They check where the link goes, which existing entries it replaces, and the PATH
// note and profile line it prints.
class LaunchAgent : public InstallFixture {
 protected:
  // The systemd user unit folder under the fixture home, where both the earlier unit and the new
  // unit are looked up.
  fs::path units() const { return home() / ".config/systemd/user"; }
  // Collects what write_launch_agent prints; the first test clears it between its two runs so the
  // second run's text is judged alone.
  std::ostringstream out_;
};

TEST_F(LaunchAgent, SetsTheEarlierUnitAsideOnceAndKeepsTheFirstBackup) {
  // Seeding both an earlier unit and a user-edited current unit lets one run exercise the legacy
  // move and the backup together.
  put_file(units() / "com.qiv.qivd.service", "earlier");
  put_file(units() / "com.vesk.veskd.service", "the user's own edit");
  ASSERT_TRUE(write_launch_agent(program(), true, machine(), out_));
  EXPECT_EQ(file_text(units() / "com.qiv.qivd.service.vesk-legacy"), "earlier");
  EXPECT_FALSE(fs::exists(units() / "com.qiv.qivd.service"));
  EXPECT_EQ(file_text(units() / "com.vesk.veskd.service.vesk-backup"), "the user's own edit");
  // Only the earlier unit is disabled here, with one systemctl call; the current unit is not
  // stopped or started by this run.
  EXPECT_EQ(systemctl_calls(), "--user disable --now --quiet com.qiv.qivd.service\n");
  const std::string first = out_.str();
  EXPECT_NE(first.find("preserved legacy LaunchAgent at " + (units() / "com.qiv.qivd.service.vesk-legacy").string()),
            std::string::npos);
  EXPECT_NE(first.find(fmt::format(
                "wrote {}\n"
                "  systemctl --user daemon-reload && systemctl --user enable --now com.vesk.veskd.service   # start now\n"
                "  systemctl --user disable --now com.vesk.veskd.service   # stop and remove\n",
                (units() / "com.vesk.veskd.service").string())),
            std::string::npos)
      << first;

  // str("") drops the first run's text, so the missing legacy note checked next belongs to the
  // second run only.
  out_.str("");
  ASSERT_TRUE(write_launch_agent(program(), true, machine(), out_));
  // The earlier unit was already moved by the first run, so there is nothing left to preserve and
  // no note is printed.
  EXPECT_EQ(out_.str().find("preserved legacy"), std::string::npos);
  // The backup still holds the user's edit, not the unit written by the first run, so the second
  // run did not overwrite it.
  EXPECT_EQ(file_text(units() / "com.vesk.veskd.service.vesk-backup"), "the user's own edit");
  // The unit itself is now exactly what unit_text renders for this program with its log folder at
  // home()/Library/Logs/vesk.
  EXPECT_EQ(file_text(units() / "com.vesk.veskd.service"),
            *vesk_daemon::cli::install::unit_text(program(), home() / "Library/Logs/vesk"));
}

TEST_F(LaunchAgent, NeedsHome) {
  auto m = machine();
  // With home cleared the command returns an error value instead of writing anywhere.
  m.home.reset();
  const auto result = write_launch_agent(program(), true, m, out_);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(), "HOME is not set");
}

// The test's own quoting, independent of the code under test: the path has no double quote.
std::string shell_quote_for_test(const std::string& path) { return "\"" + path + "\""; }

class CommandLink : public InstallFixture {
 protected:
  // Runs install_command_alias for the fixture's program with m_ and returns what it printed;
  // passing false gives a dry run that reports "would link" instead of linking.
  std::string link(bool apply = true) {
    std::ostringstream out;
    install_command_alias(program(), apply, m_, out);
    return out.str();
  }
  fs::path user_link() const { return home() / ".local/bin/veskd"; }
  // The Machine each test edits (home, PATH, shell) before calling link(); it starts as the
  // fixture's machine().
  vesk_daemon::cli::Machine m_ = machine();
};

TEST_F(CommandLink, GoesToTheSystemFolderWhenWritableElseUnderHome) {
  // With no system folder present the link goes to ~/.local/bin, and since that folder is not on
  // PATH the output adds a NOTE with a profile line to append.
  EXPECT_EQ(link(), fmt::format("\n--- veskd on your PATH ---\n  linked {} -> {}\n"
                                "  NOTE: {}/.local/bin is not on your PATH. Add it to your shell profile, or the\n"
                                "        commands this tool prints will still not run:\n"
                                "          echo 'export PATH={}/.local/bin:\"$PATH\"' >> ~/.bashrc\n",
                                user_link().string(), program().string(), home().string(), home().string()));
  EXPECT_EQ(fs::read_symlink(user_link()), program());

  fs::create_directories(system_bin());
  // The system folder is on PATH only with a trailing slash, so the comparison must treat both
  // spellings as one folder; once it matches, the success line replaces the NOTE.
  m_.path_variable = "/usr/bin:" + system_bin().string() + "/";  // a trailing slash names the same folder
  EXPECT_EQ(link(), fmt::format("\n--- veskd on your PATH ---\n  linked {}/veskd -> {}\n"
                                "  `veskd doctor` works from anywhere now\n",
                                system_bin().string(), program().string()));
  EXPECT_EQ(fs::read_symlink(system_bin() / "veskd"), program());

  // A stale probe file makes the system folder count as not writable.
  put_file(system_bin() / ".vesk-write-probe", "");
  // In a dry run, a leftover probe file makes the system folder count as unwritable, so the output
  // reports the fallback link under home.
  EXPECT_NE(link(false).find("would link " + user_link().string()), std::string::npos);
}

TEST_F(CommandLink, ReplacesOnlyALinkOfOurOwn) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    bool replaced;
  };
  // Only a symlink to a path ending in vesk-daemon is replaced; a plain file and a link to another
  // program stay as they were.
  const Case cases[] = {
      {"our link from an earlier build", [](const fs::path& p) { fs::create_symlink("/old/build/bin/vesk-daemon", p); },
       true},
      {"a regular file", [](const fs::path& p) { put_file(p, "#!/bin/sh\n"); }, false},
      {"another program's link", [](const fs::path& p) { fs::create_symlink("/usr/bin/something-else", p); }, false},
  };
  for (const Case& c : cases) {
    // Each case starts from an empty ~/.local, so one case's leftover entry cannot change the
    // next.
    fs::remove_all(home() / ".local");
    fs::create_directories(user_link().parent_path());
    c.make(user_link());
    // The entry type before the run: for entries that are not ours, it must be unchanged
    // afterwards, a file staying a file and a symlink a symlink.
    const auto before = fs::symlink_status(user_link()).type();
    const std::string out = link();
    if (c.replaced) {
      EXPECT_EQ(fs::read_symlink(user_link()), program()) << c.name;
    } else {
      EXPECT_EQ(fs::symlink_status(user_link()).type(), before) << c.name;
      EXPECT_NE(out.find(fmt::format("  left {} alone: it is not a link of ours", user_link().string())),
                std::string::npos)
          << out;
      // No "linked" line at all, so the refusal is not followed by a link made somewhere else.
      EXPECT_EQ(out.find("linked"), std::string::npos) << c.name;
    }
  }
}

TEST_F(CommandLink, PrintsAProfileLineTheUsersShellReadsQuotedForIt) {
  struct Case {
    std::optional<std::string> shell;
    const char* profile;
  };
  // zsh and bash get their own rc files; dash and an unset shell both fall back to ~/.profile.
  const Case cases[] = {{"/usr/bin/zsh", "~/.zshrc"}, {"/bin/bash", "~/.bashrc"}, {"/bin/dash", "~/.profile"},
                        {std::nullopt, "~/.profile"}};
  for (const Case& c : cases) {
    m_.shell = c.shell;
    EXPECT_NE(link().find(std::string(">> ") + c.profile + "\n"), std::string::npos) << c.profile;
  }
  // A folder with a quote in it: the profile line still names it as one word.
  vesk_testing::TempDir odd("it's odd");
  // Pointing home at the folder with a single quote and a space puts both into the printed PATH
  // line.
  m_.home = odd.path();
  m_.shell = "/bin/sh";
  const std::string out = link();
  // The printed line runs from "echo " to " >> profile"; the part between, starting 5 characters
  // in, is the quoted argument the user would echo into the profile.
  const std::string line = out.substr(out.find("echo "));
  const std::string command = line.substr(5, line.find(" >> ") - 5);
  // A shell reads the echoed line back, and that line puts exactly the folder in front of PATH.
  put_file(odd / "probe.sh", "line=$(printf '%s' " + command + ")\neval \"$line\"\nprintf '%s' \"${PATH%%:*}\"\n");
  // The probe lets printf unquote the argument as the shell would, evals the resulting export,
  // then prints the first PATH entry (everything before the first colon); the double quotes
  // suffice because this path has none.
  FILE* shell = ::popen(("/bin/sh " + shell_quote_for_test((odd / "probe.sh").string())).c_str(), "r");
  ASSERT_NE(shell, nullptr);
  char buffer[4096];
  // One read of up to 4096 bytes takes the whole output, which is a single path.
  const std::size_t n = std::fread(buffer, 1, sizeof buffer, shell);
  ::pclose(shell);
  // The first PATH entry must be exactly <odd>/.local/bin, showing the quote and space survived
  // both rounds of shell reading.
  EXPECT_EQ(std::string(buffer, n), (odd.path() / ".local/bin").string());
}

TEST_F(CommandLink, WithoutHomeAndNoSystemFolderItSkips) {
  // With no home and no system folder created there is nowhere to link, so the command prints one
  // skip line.
  m_.home.reset();
  EXPECT_EQ(link(), fmt::format("\n--- veskd on your PATH ---\n  no HOME and {} is not writable; skipping\n",
                                system_bin().string()));
}

}  // namespace
