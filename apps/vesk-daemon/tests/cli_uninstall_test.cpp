// The uninstaller on a temporary HOME: the typed confirmation, what it lists and removes, the
// agents' registrations it undoes, and install --apply followed by uninstall --yes with the real
// program leaving HOME as it was apart from the kept backups.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <sstream>

#include "install_fixture.h"
#include "run_program.h"
#include "vesk_daemon/cli/uninstall.h"

namespace {

using namespace vesk_daemon_test;

// Runs the uninstaller in-process on the fixture's machine, with a scripted answer as its input
// and its output captured.
class Uninstaller : public InstallFixture {
 protected:
  struct Outcome {
    bool ok = false;
    std::string out;
    std::string error;
    // This is where the answer stream stood afterwards. It is 0 only if not a single character was
    // taken from it.
    std::streampos read_to = 0;
  };
  Outcome uninstall(bool yes, const std::string& answer = "") {
    std::istringstream in(answer);
    std::ostringstream out;
    const auto result = vesk_daemon::cli::install::uninstall_at(machine(), yes, in, out);
    // The error text is filled in only when the uninstall failed.
    Outcome o{result.has_value(), out.str(), result ? "" : result.error().text(), in.tellg()};
    return o;
  }
  fs::path data() const { return home() / "Library/Application Support/vesk"; }
};

// Only the exact phrase "delete everything" removes anything; surrounding spaces and tabs are
// trimmed. Any other answer, including none, still succeeds but ends with "nothing was removed".
TEST_F(Uninstaller, OnlyTheExactWordsRemoveAnything) {
  struct Case {
    const char* answer;
    bool removes;
  };
  const Case cases[] = {
      {"delete everything\n", true},
      {"  delete everything \t\n", true},
      {"delete everything", true},  // the end of input ends the line
      {"Delete everything\n", false},
      {"delete everything.\n", false},
      {"\n", false},
      {"", false},
  };
  for (const Case& c : cases) {
    // The file is recreated each round because a confirming case deletes it. 3 × 1048576 / 2 =
    // 1,572,864 bytes, which the listing prints as 1.5 MB.
    put_file(data() / "user.db", std::string(3 * 1048576 / 2, 'x'));
    const auto o = uninstall(false, c.answer);
    ASSERT_TRUE(o.ok) << c.answer;
    EXPECT_NE(o.out.find("\nType `delete everything` to confirm: "), std::string::npos);
    EXPECT_EQ(fs::exists(data()), !c.removes) << c.answer;
    EXPECT_EQ(o.out.ends_with("nothing was removed\n"), !c.removes) << c.answer;
  }
}

// With yes, the uninstaller prints its listing and summary without the prompt and never touches
// the input stream.
TEST_F(Uninstaller, WithYesItAsksNothingAndReportsWhatWent) {
  put_file(data() / "user.db", std::string(3 * 1048576 / 2, 'x'));
  put_file(home() / ".config/systemd/user/com.vesk.veskd.service", "unit");
  put_file(home() / ".claude.json", R"({"mcpServers":{"vesk":{"command":"/opt/vesk-mcp"}}})");
  const auto o = uninstall(true, "never read\n");
  ASSERT_TRUE(o.ok) << o.error;
  EXPECT_EQ(o.read_to, 0) << "standard input is not read";
  const std::string unit = (home() / ".config/systemd/user/com.vesk.veskd.service").string();
  std::string expected = "This removes vesk and everything it has stored.\n\n";
  // Only the file gets a size column. The directory and the unit line up under blanks.
  expected += fmt::format("       1.5 MB  {}\n", (data() / "user.db").string());
  expected += fmt::format("             {}\n", data().string());
  expected += fmt::format("             {}  (not running)\n", unit);
  // Five service names under each of two prefixes make the 10 Keychain items that the summary
  // counts.
  for (const char* service : {"vesk.store.user", "vesk.store.engine", "vesk.answer.provider", "vesk.embed.provider",
                              "vesk.relate.provider", "qiv.store.user", "qiv.store.engine", "qiv.answer.provider",
                              "qiv.embed.provider", "qiv.relate.provider"})
    expected += fmt::format("             Keychain: {}\n", service);
  // The three paths are the database file, the data directory and the unit file listed above.
  expected +=
      "\n  1.5 MB of screenshots, text and history.\n"
      "  Nothing here is recoverable afterwards. There is no backup: the\n"
      "  frames directory and the database are excluded from Time Machine\n"
      "  by design (ADR-0006).\n"
      "\nremoved 3 path(s) and 10 Keychain item(s)\n"
      "~/.claude.json still lists a vesk MCP server; remove it with `claude mcp remove vesk` (this command does not "
      "edit that file)\n"
      "The app bundle itself is wherever you put it — drag it to the Trash.\n";
  EXPECT_EQ(o.out, expected);
  EXPECT_FALSE(fs::exists(unit));
  // The uninstaller only points at the MCP entry in this JSON file. It leaves the file exactly as
  // it was.
  EXPECT_EQ(file_text(home() / ".claude.json"), R"({"mcpServers":{"vesk":{"command":"/opt/vesk-mcp"}}})");
  // Both unit names are queried with is-active before either is disabled, and within each step the
  // vesk name comes first.
  EXPECT_EQ(systemctl_calls(),
            "--user is-active --quiet com.vesk.veskd.service\n--user is-active --quiet com.qiv.qivd.service\n"
            "--user disable --now --quiet com.vesk.veskd.service\n--user disable --now --quiet com.qiv.qivd.service\n");
}

// Only entries that are the vesk hook and the vesk MCP server are removed. A command that merely
// mentions vesk-hook stays, and a file gets a backup only when something was taken out of it.
TEST_F(Uninstaller, UndoesOnlyOurRegistrations) {
  const std::string foreign_settings =
      "{\n  \"hooks\": {\n    \"SessionStart\": [\n      {\n        \"hooks\": [\n          {\n"
      "            \"command\": \"other --after vesk-hook\",\n            \"type\": \"command\"\n          }\n"
      "        ]\n      }\n    ]\n  }\n}\n";
  const std::string foreign_codex = "model = \"o3\"\n\n[mcp_servers.other]\ncommand = \"x\"\n";
  struct Case {
    const char* name;
    std::string settings;
    std::string codex;
    std::string settings_after;
    std::string codex_after;
    bool backups;
  };
  // Removing the only hook leaves an empty SessionStart array in place rather than dropping the
  // key. The JSON is rewritten with two-space indentation.
  const Case cases[] = {
      {"nothing of ours: untouched, no backup", foreign_settings, foreign_codex, foreign_settings, foreign_codex,
       false},
      {"only our hook: an empty SessionStart stays",
       "{\"hooks\":{\"SessionStart\":[{\"hooks\":[{\"command\":\"/o/vesk-hook\",\"type\":\"command\"}]}]}}",
       foreign_codex + "\n[mcp_servers.vesk]\ncommand = \"/o/vesk-mcp\"\nargs = []\n",
       "{\n  \"hooks\": {\n    \"SessionStart\": []\n  }\n}\n", foreign_codex, true},
  };
  for (const Case& c : cases) {
    // Both directories are cleared so that one case's backups cannot show up in the next case's
    // checks.
    fs::remove_all(home() / ".claude");
    fs::remove_all(home() / ".codex");
    put_file(home() / ".claude/settings.json", c.settings);
    put_file(home() / ".codex/config.toml", c.codex);
    const auto o = uninstall(true);
    ASSERT_TRUE(o.ok) << c.name;
    EXPECT_EQ(file_text(home() / ".claude/settings.json"), c.settings_after) << c.name;
    EXPECT_EQ(file_text(home() / ".codex/config.toml"), c.codex_after) << c.name;
    EXPECT_EQ(fs::exists(home() / ".claude/settings.json.vesk-backup"), c.backups) << c.name;
    EXPECT_EQ(fs::exists(home() / ".codex/config.toml.vesk-backup"), c.backups) << c.name;
    // The report names a file only when something was removed from it, exactly the cases where a
    // backup was made.
    EXPECT_EQ(o.out.find("removed the vesk hook from") != std::string::npos, c.backups) << c.name;
    EXPECT_EQ(o.out.find("removed the vesk MCP server from") != std::string::npos, c.backups) << c.name;
  }
}

TEST_F(Uninstaller, InstallThenUninstallLeavesHomeAsItWas) {
  // The user's own files, in the forms the installer writes, so that taking our parts out gives
  // back the same bytes.
  put_file(home() / ".claude/settings.json",
           "{\n  \"hooks\": {\n    \"SessionStart\": [\n      {\n        \"hooks\": [\n          {\n"
           "            \"command\": \"other-tool\",\n            \"type\": \"command\"\n          }\n        ]\n"
           "      }\n    ]\n  },\n  \"model\": \"opus\"\n}\n");
  put_file(home() / ".codex/config.toml", "model = \"o3\"\n\n[mcp_servers.other]\ncommand = \"x\"\n");
  put_file(home() / "notes.txt", "mine");
  // This records the home directory before install, to be compared after uninstall.
  const auto before = snapshot(home());

  const std::string program = VESK_DAEMON_BINARY;
  const auto installed = run_program({program, "install", "--apply"});
  ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
  EXPECT_TRUE(fs::is_symlink(home() / ".local/bin/veskd"));
  EXPECT_TRUE(fs::exists(home() / ".config/systemd/user/com.vesk.veskd.service"));
  // No daemon runs: the installer imports the (empty) agent history itself.
  EXPECT_NE(installed.out.find("0 session(s), 0 new sighting(s)\n"), std::string::npos) << installed.out;

  const auto removed = run_program({program, "uninstall", "--yes"});
  ASSERT_EQ(removed.status, 0) << removed.out << removed.err;
  auto after = snapshot(home());
  // Each backup must be present exactly once. Once both are erased, nothing else may differ from
  // before.
  EXPECT_EQ(after.erase(".claude/settings.json.vesk-backup"), 1u);
  EXPECT_EQ(after.erase(".codex/config.toml.vesk-backup"), 1u);
  EXPECT_EQ(after, before);
  EXPECT_EQ(removed.out.find("KEPT"), std::string::npos) << removed.out;
}

}  // namespace
