// Library events as "[veskd] " lines, and SQLite's and SQLCipher's own messages brought into them.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include "vesk_base/log.h"
#include "vesk_daemon/log_subscriber.h"
#include "vesk_testing/temp_dir.h"

namespace vesk_daemon {
namespace {

using vesk_base::log::Field;
using vesk_base::log::Level;

TEST(LogLine, EachEventBecomesOneLineOrNothing) {
  const struct {
    Level level;
    std::string_view message;
    std::vector<Field> fields;
    std::optional<std::string> line;
  } cases[] = {
      {Level::warn, "gc slow", {{"ms", "1200"}}, "[veskd] warn: gc slow ms=1200\n"},
      {Level::error, "open failed", {}, "[veskd] error: open failed\n"},
      {Level::info, "", {{"n", "3"}}, "[veskd] info: n=3\n"},
      {Level::info, "pass", {{"text", "two words here"}, {"n", "2"}}, "[veskd] info: pass text=two words here n=2\n"},
      // Trailing white space goes, Unicode's included; inner white space stays.
      {Level::warn, "ends in a newline\n", {}, "[veskd] warn: ends in a newline\n"},
      {Level::warn, "blanks  ", {{"v", "x \t"}}, "[veskd] warn: blanks   v=x\n"},
      {Level::info, "no-break\u00a0", {}, "[veskd] info: no-break\n"},
      // A field named message is written as a message.
      {Level::info, "first", {{"message", "second"}}, "[veskd] info: first second\n"},
      {Level::debug, "dropped", {{"n", "1"}}, std::nullopt},
  };
  for (const auto& c : cases) {
    const vesk_base::log::Event event{c.level, c.message, c.fields};
    EXPECT_EQ(log_line(event), c.line) << c.message;
  }
}

class LogSubscriber : public ::testing::Test {
 protected:
  // Installing is once per process and touches SQLite's global set-up: each case runs in a freshly
  // started copy of this test program.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(LogSubscriber, WritesInfoAndAboveToStandardError) {
  EXPECT_EXIT(
      {
        if (!install_log_subscriber()) std::_Exit(2);
        vesk_base::log::warn("gc slow", {{"ms", "1200"}});
        vesk_base::log::debug("not written");
        vesk_base::log::info("done");
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "^\\[veskd\\] warn: gc slow ms=1200\n\\[veskd\\] info: done\n$");
}

TEST_F(LogSubscriber, LeavesASubscriberThatIsAlreadyThere) {
  EXPECT_EXIT(
      {
        vesk_base::log::Capture earlier;
        if (install_log_subscriber()) std::_Exit(2);
        vesk_base::log::warn("kept");
        std::_Exit(earlier.records().size() == 1 ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "^$");
}

// A database written with one key and read with another: SQLCipher reports the failed page check.
void read_with_the_wrong_key(const std::filesystem::path& path) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db, "PRAGMA key = 'right'; CREATE TABLE t(x); INSERT INTO t VALUES (1);", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db, "PRAGMA key = 'wrong'; SELECT count(*) FROM t;", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

TEST_F(LogSubscriber, DatabaseLibrariesSpeakOnlyThroughIt) {
  // A wrong key: SQLCipher's page check fails (its own log would say so on standard error) and
  // SQLite reports the statement that failed.
  EXPECT_EXIT(
      {
        install_log_subscriber();
        vesk_base::log::Capture capture;  // events are kept, so standard error must stay empty
        vesk_testing::TempDir dir;
        read_with_the_wrong_key(dir / "t.db");
        for (const auto& r : capture.records())
          if (r.message == "sqlite" && *r.field("code") == "26" &&
              r.field("text")->find("file is not a database") != std::string::npos)
            std::_Exit(0);
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(0), "^$");
}

TEST_F(LogSubscriber, DatabaseFailuresReadAsDaemonLines) {
  EXPECT_EXIT(
      {
        install_log_subscriber();
        vesk_testing::TempDir dir;
        read_with_the_wrong_key(dir / "t.db");
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0),
      "^(\\[veskd\\] (error|warn|info): [^\n]*\n)*"
      "\\[veskd\\] warn: sqlite code=26 text=file is not a database in [^\n]*\n"
      "(\\[veskd\\] (error|warn|info): [^\n]*\n)*$");
}

}  // namespace
}  // namespace vesk_daemon
