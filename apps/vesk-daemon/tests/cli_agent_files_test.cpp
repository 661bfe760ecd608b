// The pieces the install commands share: quoting for the shell, TOML and systemd; the own-entry
// rule; backups; reading an agent's file; and taking the system's tables out of a Codex configuration.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>

#include <nlohmann/json.hpp>

#include "install_fixture.h"
#include "vesk_daemon/cli/agent_files.h"
#include "vesk_daemon/cli/install.h"
#include "vesk_daemon/cli/shell_quote.h"

namespace {

using namespace vesk_daemon_test;
using namespace vesk_daemon::cli;

// What /bin/sh makes of `word` as the argument of printf.
std::string shell_reads(const std::string& word) {
  // popen hands the whole line to /bin/sh with `word` pasted in unquoted, so the shell parses it
  // exactly as it would in an installed command line. Any quoting slip shows up as changed output
  // or a shell error.
  FILE* shell = ::popen(("printf '%s' " + word).c_str(), "r");
  // The sentinel can equal none of the tested paths, so a shell that cannot start fails the
  // expectations instead of crashing.
  if (shell == nullptr) return "<no shell>";
  std::string out;
  char buffer[4096];
  // Reads until fread returns 0. printf '%s' adds no newline, so the captured text compares byte
  // for byte with the path.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, shell)) > 0;) out.append(buffer, n);
  ::pclose(shell);
  return out;
}

TEST(Quoting, AShellReadsEveryPathBackUnchanged) {
  // The paths carry single quotes, double quotes, `$HOME`, backticks, a tab, a glob star, an empty
  // string and a lone quote. Each must come back unchanged through both quoting functions, and the
  // empty one must still yield one empty argument.
  for (const std::string path : {"/usr/local/bin/vesk-daemon", "/home/o'neil/it's/vesk-mcp", "/a b/$HOME/`id`/\"x\"",
                                 "/tab\there/*", "", "'"}) {
    EXPECT_EQ(shell_reads(shell_quote(path)), path) << path;
    EXPECT_EQ(shell_reads(shell_word(path)), path) << path;
  }
  // The single-quoted run is closed, the quote is written inside double quotes, and the run is
  // reopened: '/x/it' then "'" then 's'.
  EXPECT_EQ(shell_quote("/x/it's"), "'/x/it'\"'\"'s'");
  // A path with nothing the shell treats specially is left bare.
  EXPECT_EQ(shell_word("/usr/local/bin/vesk-hook"), "/usr/local/bin/vesk-hook");
}

TEST(Quoting, TomlAndSystemdEscapes) {
  struct Case {
    const char* path;
    const char* toml;
    const char* systemd;
  };
  const Case cases[] = {
      {"/opt/vesk/vesk-mcp", R"("/opt/vesk/vesk-mcp")", R"("/opt/vesk/vesk-mcp")"},
      {R"(C:\x "y")", R"("C:\\x \"y\"")", R"("C:\\x \"y\"")"},
      {"/100%/$HOME", R"("/100%/$HOME")", R"("/100%%/$$HOME")"},
      {"/a\tb", R"("/a\u0009b")", R"("/a\x09b")"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(toml_string(c.path), c.toml) << c.path;
    EXPECT_EQ(systemd_exec_word(c.path), c.systemd) << c.path;
  }
  EXPECT_EQ(systemd_path_value("/logs/50%/veskd.log"), "/logs/50%%/veskd.log");
  // A path holding a newline gets no value at all instead of an escaped one.
  EXPECT_FALSE(systemd_path_value("/logs\n/veskd.log"));
}

TEST(OwnHookEntry, OnlyAnEntryThatRunsTheHookProgramIsOurs) {
  struct Case {
    const char* entry;
    bool own;
  };
  // As the cases show, an entry is ours when any of its hooks has a command that is one word, bare
  // or shell-quoted, ending in the vesk-hook or qiv-hook program. Extra arguments, a command after
  // `;`, a longer file name, a mention outside `hooks`, or an entry that is not an object are not
  // ours.
  const Case cases[] = {
      {R"({"hooks":[{"type":"command","command":"/opt/vesk/vesk-hook"}]})", true},
      {R"({"hooks":[{"type":"command","command":"/old/build/qiv-hook"}]})", true},
      {R"({"hooks":[{"type":"command","command":"vesk-hook"}]})", true},
      {R"({"hooks":[{"type":"command","command":"'/it'\"'\"'s here/vesk-hook'"}]})", true},
      {R"({"matcher":"x","hooks":[{"command":"other"},{"command":"/v/vesk-hook"}]})", true},
      {R"({"hooks":[{"type":"command","command":"other-tool --after vesk-hook"}]})", false},
      {R"({"hooks":[{"type":"command","command":"/opt/vesk-hook-wrapper"}]})", false},
      {R"({"hooks":[{"type":"command","command":"vesk-hook; rm -rf /"}]})", false},
      {R"({"hooks":[{"type":"command","command":"'/a/vesk-hook' --x"}]})", false},
      {R"({"note":"installed by vesk-hook","hooks":[]})", false},
      {R"("vesk-hook")", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_own_hook_entry(nlohmann::json::parse(c.entry)), c.own) << c.entry;
  // What the installer writes is what it recognises, even for a path the shell must read quoted.
  for (const std::string path : {"/usr/bin/vesk-hook", "/home/o'neil/a b/vesk-hook"}) {
    // Builds the entry the way the installer does, so the rule and hook_command cannot drift
    // apart.
    const nlohmann::json entry = {{"hooks", {{{"type", "command"}, {"command", hook_command(path)}}}}};
    EXPECT_TRUE(is_own_hook_entry(entry)) << path;
  }
}

TEST(Backups, SitBesideTheFileAndTheFirstOneIsKept) {
  EXPECT_EQ(backup_path_of("/h/.claude/settings.json"), "/h/.claude/settings.json.vesk-backup");
  EXPECT_EQ(backup_path_of("/h/.codex/config.toml"), "/h/.codex/config.toml.vesk-backup");
  vesk_testing::TempDir dir;
  put_file(dir / "settings.json", "user's");
  // The first call finds no backup and copies the user's text.
  ASSERT_TRUE(back_up_once(dir / "settings.json"));
  put_file(dir / "settings.json", "ours");
  // It still succeeds, but the existing backup is left alone, so the overwrite with "ours" never
  // reaches it.
  ASSERT_TRUE(back_up_once(dir / "settings.json"));
  EXPECT_EQ(file_text(dir / "settings.json.vesk-backup"), "user's");
}

TEST(ReadTextFile, ReadsOnlyARegularFileAndNeverWaitsOnAFifo) {
  vesk_testing::TempDir dir;
  put_file(dir / "settings.json", "{}");
  EXPECT_EQ(read_text_file(dir / "settings.json").value(), "{}");
  // A FIFO with no writer would block a plain open for ever.
  ASSERT_EQ(::mkfifo((dir / "fifo.json").c_str(), 0600), 0);
  // If read_text_file opened the FIFO before checking its type, this call would hang the test
  // instead of failing it.
  const auto fifo = read_text_file(dir / "fifo.json");
  ASSERT_FALSE(fifo);
  EXPECT_EQ(fifo.error().text(), (dir / "fifo.json").string() + ": not a regular file");
  // A directory is refused, and so is a file that does not exist.
  EXPECT_FALSE(read_text_file(dir.path()));
  EXPECT_FALSE(read_text_file(dir / "missing.json"));
}

TEST(StripVeskSections, RemovesTheSystemsTablesAndKeepsTheRest) {
  using vesk_daemon::cli::install::strip_vesk_sections;
  struct Case {
    const char* name;
    const char* in;
    const char* out;
  };
  // The vesk and qiv tables go together with their keys and sub-tables, even when a sub-table
  // comes after an unrelated table. A header may be indented or carry a comment. `veskbar` shares
  // only a prefix, so it stays. CRLF becomes LF, trailing blank lines shrink to one newline, and
  // empty input stays empty.
  const Case cases[] = {
      {"nothing of ours, unchanged", "model = \"o3\"\n\n[mcp_servers.other]\ncommand = \"x\"\n",
       "model = \"o3\"\n\n[mcp_servers.other]\ncommand = \"x\"\n"},
      {"ours, a sub-table and the earlier name go with their keys",
       "a = 1\n\n[mcp_servers.vesk]\ncommand = \"v\"\n\n[mcp_servers.vesk.env]\nK = \"1\"\n[mcp_servers.qiv]\n"
       "command = \"q\"\n[tools]\nx = 2\n\n[mcp_servers.qiv.env]\nY = 1\n",
       "a = 1\n\n[tools]\nx = 2\n"},
      {"indented header with a comment", "  [mcp_servers.vesk] # ours\ncommand = \"v\"\n[other]\n", "[other]\n"},
      {"a name that only starts the same", "[mcp_servers.veskbar]\nx = 1\n", "[mcp_servers.veskbar]\nx = 1\n"},
      {"CRLF becomes LF", "a = 1\r\n[b]\r\n", "a = 1\n[b]\n"},
      {"trailing blank lines collapse", "a = 1\n\n\n\n", "a = 1\n"},
      {"a last line without newline", "a = 1\n[mcp_servers.vesk]\nc = 2", "a = 1\n"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(strip_vesk_sections(c.in), c.out) << c.name;
}

}  // namespace
