// The installer on a temporary HOME: what a dry run prints and leaves alone, the exact files after
// one and two runs, which agents each option touches, and the errors that stop it.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <sstream>

#include <nlohmann/json.hpp>

#include "install_fixture.h"
#include "run_program.h"
#include "vesk_daemon/cli/diagnostics.h"
#include "vesk_daemon/cli/install.h"
#include "vesk_daemon/cli/launch_agent.h"

namespace {

using namespace vesk_daemon_test;
using vesk_daemon::Result;
using vesk_daemon::cli::install::Agent;
using vesk_daemon::cli::install::BackfillCounts;
using vesk_daemon::cli::install::InstallOptions;

// Each test drives install_at with the fixture's program path and machine, keeps everything the
// installer prints in out_ and counts history-import calls in backfills_; the helpers below give
// the paths it writes and the exact text it is expected to produce.
class Installer : public InstallFixture {
 protected:
  // Runs the installer; the history import is a stand-in that counts its calls.
  Result<void> install(InstallOptions options) {
    // Clearing the stream first means out() holds only the latest run, so tests that install twice
    // or loop over cases compare against that run alone.
    out_.str("");
    // The import callback always succeeds with 3 sessions and 41 sightings, which is why the apply
    // test looks for "3 session(s), 41 new sighting(s)".
    return vesk_daemon::cli::install::install_at(program(), machine(), options, out_, [this](std::ostream&) {
      ++backfills_;
      return Result<BackfillCounts>(BackfillCounts{3, 41});
    });
  }
  std::string out() const { return out_.str(); }

  fs::path settings() const { return home() / ".claude/settings.json"; }
  fs::path codex() const { return home() / ".codex/config.toml"; }
  // The hook command is the hook's path in single quotes, for example '/tmp/x/vesk-hook' for an
  // install folder of /tmp/x; own_entry JSON-encodes this whole string, quotes included.
  std::string hook() const { return "'" + (install_dir() / "vesk-hook").string() + "'"; }

  // The settings file as the installer writes it around the given SessionStart elements.
  std::string settings_with(const std::vector<std::string>& session_start) const {
    // Elements are joined by ",\n" and the last ends with a bare "\n", so two elements A and B
    // give "A,\nB\n" between the array's brackets.
    std::string text = "{\n  \"hooks\": {\n    \"SessionStart\": [\n";
    for (std::size_t i = 0; i < session_start.size(); ++i)
      text += session_start[i] + (i + 1 < session_start.size() ? ",\n" : "\n");
    text += "    ]\n  }\n}\n";
    return text;
  }
  std::string own_entry() const {
    // The doubled braces are fmt escapes for literal braces; keys appear in sorted order
    // ("command" before "type", "hooks" before "matcher"), as the installer writes them, and the
    // matcher names the four session events.
    return fmt::format(
        "      {{\n        \"hooks\": [\n          {{\n            \"command\": {},\n            \"type\": \"command\"\n"
        "          }}\n        ],\n        \"matcher\": \"startup|resume|clear|compact\"\n      }}",
        nlohmann::json(hook()).dump());
  }

  std::ostringstream out_;
  // Stays 0 on every dry run and on any run that fails before writing.
  int backfills_ = 0;
};

TEST_F(Installer, ADryRunPrintsEverythingAndWritesNothing) {
  // Comparing whole snapshots proves no file under HOME was created, changed or removed, not just
  // the settings file.
  const auto before = snapshot(home());
  ASSERT_TRUE(install({}));
  EXPECT_EQ(snapshot(home()), before);
  EXPECT_FALSE(fs::exists(home() / ".claude")) << "no folder is created";
  EXPECT_FALSE(fs::exists(home() / ".config"));
  // An empty log means the dry run issued no systemctl command at all.
  EXPECT_EQ(systemctl_calls(), "") << "a dry run stops no earlier agent";
  EXPECT_EQ(backfills_, 0);

  const fs::path unit = home() / ".config/systemd/user/com.vesk.veskd.service";
  std::ostringstream permissions;
  // The permission report comes from the same diagnostics call rather than being spelled out, so
  // this test only fixes where it sits: after the PATH section and before the closing dry-run
  // line.
  vesk_daemon::cli::diagnostics::report_permissions(program(), permissions);
  // Order of the dry run: the settings preview, the claude MCP command, Codex skipped because no
  // config exists, the systemd unit, the PATH link, the permission report, then the closing line.
  const std::string expected =
      fmt::format("--- {}/.claude/settings.json (SessionStart hook) ---\n", home().string()) +
      settings_with({own_entry()}) + "--- claude MCP ---\n" +
      fmt::format("claude mcp add --scope user vesk '{}/vesk-mcp'\n", install_dir().string()) +
      "--- codex --- not installed; skipping\n" + fmt::format("--- {} (B-M3.5 persistence) ---\n", unit.string()) +
      *vesk_daemon::cli::install::unit_text(program(), home() / "Library/Logs/vesk") + "\n" +
      "\n--- veskd on your PATH ---\n" +
      fmt::format("  would link {}/.local/bin/veskd -> {}\n", home().string(), program().string()) +
      permissions.str() + "\nDry run. Nothing was written. Re-run with --apply.\n";
  EXPECT_EQ(out(), expected);
}

TEST_F(Installer, TheUnitRunsTheDaemonQuotedForSystemd) {
  const auto text = vesk_daemon::cli::install::unit_text("/opt/my vesk/100%/$HOME \"x\"\\/vesk-daemon",
                                                         "/home/a b/Library/Logs/vesk");
  ASSERT_TRUE(text);
  // In the expected text % and $ are doubled, and the embedded quotes and backslash are
  // backslash-escaped inside one double-quoted ExecStart value; the C++ escapes double each
  // backslash again.
  EXPECT_EQ(*text,
            "[Unit]\n"
            "Description=vesk daemon (com.vesk.veskd)\n"
            "\n"
            "[Service]\n"
            "ExecStart=\"/opt/my vesk/100%%/$$HOME \\\"x\\\"\\\\/vesk-daemon\"\n"
            "Restart=always\n"
            "# Counts only. Never screen content: this file is readable by anything\n"
            "# running as the user.\n"
            "StandardOutput=append:/home/a b/Library/Logs/vesk/veskd.log\n"
            "StandardError=append:/home/a b/Library/Logs/vesk/veskd.log\n"
            "\n"
            "[Install]\n"
            "WantedBy=default.target\n");
  // A log folder containing a newline gives no unit text at all, because it would split a unit
  // line.
  EXPECT_FALSE(vesk_daemon::cli::install::unit_text("/bin/vesk-daemon", "/home/a\nb"));
}

TEST_F(Installer, OneAndTwoRunsWriteTheSameFilesAndKeepTheFirstBackups) {
  const std::string foreign =
      "      {\n        \"hooks\": [\n          {\n            \"command\": \"other-tool --after vesk-hook\",\n"
      "            \"type\": \"command\"\n          }\n        ]\n      }";
  // Written by the user: keys unsorted, one line.
  put_file(settings(), "{\"model\":\"opus\",\"hooks\":{\"SessionStart\":[{\"hooks\":[{\"command\":\"other-tool "
                       "--after vesk-hook\",\"type\":\"command\"}]}]}}");
  // Read back after writing so the backup can be compared byte for byte with what the user had.
  const std::string user_settings = file_text(settings());
  // CRLF line endings: the first run's expected Codex file has plain "\n" endings throughout.
  const std::string user_codex = "model = \"o3\"\r\n\r\n[mcp_servers.other]\r\ncommand = \"x\"\r\n";
  put_file(codex(), user_codex);
  // With ~/.local/bin present, the run links veskd there; the link is checked below.
  fs::create_directories(home() / ".local/bin");

  ASSERT_TRUE(install({.apply = true, .agent = std::nullopt}));
  const auto first = snapshot(home());
  // The settings' keys sorted, the foreign entry that only mentions the hook's name kept.
  EXPECT_EQ(file_text(settings()), "{\n  \"hooks\": {\n    \"SessionStart\": [\n" + foreign + ",\n" + own_entry() +
                                       "\n    ]\n  },\n  \"model\": \"opus\"\n}\n");
  EXPECT_EQ(file_text(codex()), fmt::format("model = \"o3\"\n\n[mcp_servers.other]\ncommand = \"x\"\n\n"
                                            "[mcp_servers.vesk]\ncommand = \"{}/vesk-mcp\"\nargs = []\n",
                                            install_dir().string()));
  EXPECT_EQ(file_text(home() / ".claude/settings.json.vesk-backup"), user_settings);
  EXPECT_EQ(file_text(home() / ".codex/config.toml.vesk-backup"), user_codex);
  EXPECT_EQ(fs::read_symlink(home() / ".local/bin/veskd"), program());
  EXPECT_TRUE(fs::is_directory(home() / "Library/Logs/vesk"));
  EXPECT_EQ(backfills_, 1);
  EXPECT_NE(out().find("\n--- backfill ---\n3 session(s), 41 new sighting(s)\n"), std::string::npos) << out();
  // An apply run with no agent option disables an earlier agent's unit through systemctl once.
  EXPECT_EQ(systemctl_calls(), "--user disable --now --quiet com.qiv.qivd.service\n");

  ASSERT_TRUE(install({.apply = true, .agent = std::nullopt}));
  auto second = snapshot(home());
  // The second run backs the unit up once; everything else is byte for byte the first run's.
  const std::string unit_backup = ".config/systemd/user/com.vesk.veskd.service.vesk-backup";
  // On the second run the unit from the first run is the only file backed up again; the settings
  // and Codex backups keep the user's originals rather than the first run's output.
  EXPECT_EQ(second[unit_backup], first.at(".config/systemd/user/com.vesk.veskd.service"));
  // With that one new file removed, the rest must equal the first snapshot exactly.
  second.erase(unit_backup);
  EXPECT_EQ(second, first);
}

TEST_F(Installer, AgentOptionsChooseWhatIsWritten) {
  struct Case {
    const char* name;
    InstallOptions options;
    bool codex_exists;
    bool settings_written;
    bool codex_written;
    bool agent_written;
  };
  // Claude-only leaves an existing empty Codex file untouched and writes no unit; Codex-only
  // creates the Codex file from nothing.
  const Case cases[] = {
      {"every step, no codex file", {.apply = true, .agent = std::nullopt}, false, true, false, true},
      {"every step, codex file", {.apply = true, .agent = std::nullopt}, true, true, true, true},
      {"claude only", {.apply = true, .agent = Agent::claude}, true, true, false, false},
      {"codex only, no file yet", {.apply = true, .agent = Agent::codex}, false, false, true, false},
  };
  for (const Case& c : cases) {
    // Each case starts with no settings, Codex config or unit, so earlier cases cannot satisfy
    // later expectations.
    fs::remove_all(home() / ".claude");
    fs::remove_all(home() / ".codex");
    fs::remove_all(home() / ".config");
    // An empty Codex file counts as present; "written" below therefore means non-empty.
    if (c.codex_exists) put_file(codex(), "");
    ASSERT_TRUE(install(c.options)) << c.name;
    EXPECT_EQ(fs::exists(settings()), c.settings_written) << c.name;
    EXPECT_EQ(fs::exists(codex()) && !file_text(codex()).empty(), c.codex_written) << c.name;
    EXPECT_EQ(fs::exists(home() / ".config/systemd/user/com.vesk.veskd.service"), c.agent_written) << c.name;
    // The skip line must appear exactly in the cases where the Codex file is not written.
    EXPECT_EQ(out().find("--- codex --- not installed; skipping") != std::string::npos, !c.codex_written) << c.name;
  }
  // A Codex file made from nothing starts with the blank line of the block.
  EXPECT_EQ(file_text(codex()).rfind("\n[mcp_servers.vesk]\n", 0), 0u);
}

TEST_F(Installer, AgentOnlyRunsTakeNoOtherStep) {
  // No apply, so this is a dry run restricted to Codex.
  ASSERT_TRUE(install({.agent = Agent::codex}));
  EXPECT_EQ(out().find("persistence"), std::string::npos);
  EXPECT_EQ(out().find("SessionStart hook"), std::string::npos);
  EXPECT_NE(out().find("Dry run. Nothing was written."), std::string::npos);
  // Beyond writing nothing, the run leaves HOME holding no files at all.
  EXPECT_TRUE(snapshot(home()).empty());
}

TEST_F(Installer, ErrorsStopBeforeAnythingIsWritten) {
  struct Case {
    const char* name;
    const char* settings;  // null: no settings file
    const char* error;
  };
  const Case cases[] = {
      {"root not an object", "[]", "settings.json is not an object"},
      {"hooks an array", "{\"hooks\": []}", "hooks is not an object"},
      {"hooks null", "{\"hooks\": null}", "hooks is not an object"},
      {"SessionStart an object", "{\"hooks\": {\"SessionStart\": {}}}", "SessionStart is not an array"},
  };
  for (const Case& c : cases) {
    put_file(settings(), c.settings);
    // Taken after the bad settings file is written, so the comparison covers only what the
    // installer does.
    const auto before = snapshot(home());
    const auto result = install({.apply = true, .agent = std::nullopt});
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().text(), c.error) << c.name;
    EXPECT_EQ(snapshot(home()), before) << c.name;
    // Nothing is printed either: parsing fails before any section is shown.
    EXPECT_EQ(out(), "") << c.name;
  }
  std::string deep;
  // 300 nested objects, beyond the 256-level limit named in the error.
  for (int i = 0; i < 300; ++i) deep += "{\"a\":";
  // The 300 closing braces keep the text otherwise well formed, so depth alone is the cause of the
  // error.
  put_file(settings(), deep + "1" + std::string(300, '}'));
  const auto too_deep = install({.apply = true, .agent = std::nullopt});
  ASSERT_FALSE(too_deep);
  EXPECT_EQ(too_deep.error().text(), "settings.json nests deeper than 256 levels");

  // 17e671 is beyond double range; hooks is valid here, so the number itself must be what stops
  // the run.
  put_file(settings(), R"({"hooks": {}, "cleanupPeriodDays": 17e671})");
  const auto overflow = install({.apply = true, .agent = std::nullopt});
  ASSERT_FALSE(overflow);
  EXPECT_NE(overflow.error().text().find("number overflow"), std::string::npos) << overflow.error().text();
  EXPECT_EQ(out(), "");

  // An empty file is a parse error, not an empty object.
  put_file(settings(), "");
  const auto empty = install({.apply = true, .agent = std::nullopt});
  ASSERT_FALSE(empty);
  EXPECT_NE(empty.error().text().find("parse error"), std::string::npos) << empty.error().text();
}

TEST_F(Installer, TheCompanionsMustSitBesideTheProgram) {
  // Settings that are not JSON show that the companion check runs before the settings are read.
  fs::remove(install_dir() / "vesk-mcp");
  put_file(settings(), "not json");  // never read
  const auto result = install({.apply = true, .agent = std::nullopt});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(), "vesk-hook and vesk-mcp must sit beside veskd; looked in " + install_dir().string());
}

TEST_F(Installer, TheProgramReportsAnOptionErrorAndExitsWithOne) {
  // The real program: --agent with no value fails parsing before anything else runs.
  const auto run = run_program({VESK_DAEMON_BINARY, "install", "--apply", "--agent"});
  EXPECT_EQ(run.status, 1);
  // The message carries the "[veskd] " prefix on stderr, and stdout stays empty.
  EXPECT_EQ(run.err, "[veskd] --agent must be codex or claude\n");
  EXPECT_EQ(run.out, "");
}

TEST(InstallOptions, AreFoundAnywhereAndTheAgentMustBeNamed) {
  using vesk_daemon::cli::install::parse_install_options;
  struct Case {
    std::vector<std::string> args;
    bool ok;
    bool apply;
    std::optional<Agent> agent;
  };
  // Options are found after other words; a later --agent after a valid one leaves claude in place;
  // "--agent=claude" and "--Apply" are not recognised and are ignored; "Claude" is rejected
  // because matching is case-sensitive.
  const Case cases[] = {
      {{"install"}, true, false, std::nullopt},
      {{"install", "x", "--apply"}, true, true, std::nullopt},
      {{"install", "--agent", "codex", "--apply"}, true, true, Agent::codex},
      {{"install", "--agent", "claude", "--agent", "bogus"}, true, false, Agent::claude},
      {{"install", "--agent=claude"}, true, false, std::nullopt},
      {{"install", "--Apply"}, true, false, std::nullopt},
      {{"install", "--agent"}, false, false, std::nullopt},
      {{"install", "--agent", "Claude"}, false, false, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto options = parse_install_options(c.args);
    // The joined arguments name the failing case in the test output.
    ASSERT_EQ(options.has_value(), c.ok) << fmt::format("{}", fmt::join(c.args, " "));
    if (!options) {
      // Every rejected row fails with this same message.
      EXPECT_EQ(options.error().text(), "--agent must be codex or claude");
      continue;
    }
    EXPECT_EQ(options->apply, c.apply);
    EXPECT_EQ(options->agent, c.agent);
  }
}

}  // namespace
