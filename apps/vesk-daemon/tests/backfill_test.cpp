// The agent-history backfill: what it files, what a second pass skips, what it refuses, and the
// URLs it finds in a message.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "passes_fixture.h"
#include "vesk_daemon/passes/backfill.h"
#include "vesk_store/forget/counts.h"
#include "vesk_store/testing.h"

namespace vesk_daemon::testing {
namespace {

// A Claude Code message record.
std::string claude(std::string_view type, std::string_view timestamp, std::string_view text,
                   std::string_view cwd = "/work/acme") {
  return nlohmann::json{{"type", type},
                        {"timestamp", timestamp},
                        {"cwd", cwd},
                        {"message", {{"role", type}, {"content", text}}}}
      .dump();
}

class BackfillTest : public PassesTest {
 protected:
  std::filesystem::path transcript(std::string_view name) {
    return std::filesystem::path(std::getenv("HOME")) / ".claude/projects/acme" / (std::string(name) + ".jsonl");
  }

  void append(const std::filesystem::path& path, const std::vector<std::string>& lines) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::app);
    for (const auto& line : lines) out << line << '\n';
  }

  // One pass; its report, its verbose lines and its standard-error lines.
  struct Pass {
    BackfillReport report;
    std::string out;
    std::vector<std::string> err;
  };
  Pass pass() {
    Pass p;
    std::ostringstream out;
    p.err = lines_of([&] {
      auto report = backfill_into(store(), true, now(), out);
      ASSERT_TRUE(report) << report.error().text();
      p.report = *report;
    });
    p.out = out.str();
    return p;
  }

  std::int64_t count(const std::string& sql) {
    return vesk_store::testing::connection_of(store()).one<std::int64_t>(sql).value().value_or(-1);
  }
};

TEST_F(BackfillTest, FilesMessagesAndTheirKeysAndSkipsAnUnchangedFile) {
  const auto path = transcript("s1");
  append(path, {claude("user", "2025-03-04T05:06:07.000Z", "Fix ACME-12 please, see https://github.com/acme/widget"),
                claude("assistant", "2025-03-04T05:06:08.000Z", "Done with ACME-12.")});

  const auto first = pass();
  EXPECT_EQ(first.report.sessions, 1u);
  // The key, the organisation and the repository of the first message; the second message's key
  // falls in the same five minutes of the same conversation.
  EXPECT_EQ(first.report.sightings_written, 3u);
  EXPECT_EQ(count("SELECT COUNT(*) FROM session_messages"), 2);
  EXPECT_TRUE(store().node_id_by_label_or_alias("acme-12").value());

  const auto second = pass();
  EXPECT_EQ(second.report.sightings_written, 0u);
  EXPECT_NE(second.out.find("1 file(s) unchanged since the last pass \u2014 not re-read\n"), std::string::npos)
      << second.out;
  EXPECT_TRUE(second.err.empty());
}

TEST_F(BackfillTest, AGrownTranscriptResumesAfterItsLastStoredMessage) {
  const auto path = transcript("s1");
  append(path, {claude("user", "2025-03-04T05:06:07.000Z", "Look at ACME-1"),
                claude("assistant", "2025-03-04T05:06:08.000Z", "Looking at ACME-1")});
  pass();
  append(path, {claude("user", "2025-03-04T05:07:07.000Z", "Now ACME-2"),
                claude("assistant", "2025-03-04T05:07:08.000Z", "And ACME-3")});

  const auto grown = pass();
  EXPECT_EQ(grown.report.sightings_written, 2u);
  EXPECT_NE(grown.out.find("files 1  sessions 1  messages 4  resumed 1\n"), std::string::npos) << grown.out;
  EXPECT_NE(grown.out.find("nodes touched 2  sightings written 2\n"), std::string::npos) << grown.out;
  EXPECT_EQ(count("SELECT COUNT(*) FROM session_messages"), 4);
}

TEST_F(BackfillTest, ASpentBudgetStopsBetweenMessagesAndTheNextPassResumes) {
  const auto path = transcript("s1");
  for (int i = 1; i <= 5; ++i) {
    append(path, {claude("user", fmt::format("2025-03-04T05:0{}:00.000Z", i), fmt::format("Then ACME-{}", i))});
  }
  std::uint64_t sightings = 0;
  int passes = 0;
  for (bool complete = false; !complete; ++passes) {
    ASSERT_LT(passes, 10);
    // Two messages' worth of budget per pass.
    int asked = 0;
    std::ostringstream out;
    auto report = backfill_into(store(), false, now(), out, [&asked] { return asked++ >= 2; });
    ASSERT_TRUE(report) << report.error().text();
    sightings += report->sightings_written;
    complete = report->complete;
  }
  EXPECT_EQ(passes, 3);
  EXPECT_EQ(sightings, 5u);
  EXPECT_EQ(count("SELECT COUNT(*) FROM session_messages"), 5);
  // Stamped once read to its end: the next pass does not open it.
  std::ostringstream out;
  EXPECT_EQ(backfill_into(store(), false, now(), out, [] { return true; })->sightings_written, 0u);
  EXPECT_EQ(count("SELECT COUNT(*) FROM session_messages"), 5);
}

TEST_F(BackfillTest, RefusedAndForgottenSessionsAreSkippedEveryPass) {
  append(transcript("secret"), {claude("user", "2025-03-04T05:06:07.000Z", "ACME-7", "/work/secret-client")});
  append(transcript("kept"), {claude("user", "2025-03-04T05:06:07.000Z", "ACME-8")});
  ASSERT_TRUE(store().add_user_window_title_block("secret-client", 1));
  pass();

  const auto session = count("SELECT id FROM agent_sessions WHERE external_id = 'kept'");
  ASSERT_TRUE(store().forget_session(session, now()));
  append(transcript("kept"), {claude("assistant", "2025-03-04T05:06:08.000Z", "ACME-9")});

  const auto later = pass();
  EXPECT_EQ(later.report.sightings_written, 0u);
  EXPECT_NE(later.out.find("1 session(s) skipped by a blocklist rule\n"), std::string::npos) << later.out;
  EXPECT_NE(later.out.find("1 session(s) skipped \u2014 you forgot them\n"), std::string::npos) << later.out;
  EXPECT_FALSE(store().node_id_by_label_or_alias("acme-7").value());
  EXPECT_FALSE(store().node_id_by_label_or_alias("acme-9").value());
}

TEST_F(BackfillTest, FilesThatYieldNoSessionAreAFormatChangeEvenInASilentPass) {
  append(transcript("odd"), {R"({"something":"else"})"});
  std::ostringstream out;
  const auto err = lines_of([&] { ASSERT_TRUE(backfill_into(store(), false, now(), out)); });
  EXPECT_EQ(err, std::vector<std::string>{"[veskd] NOTHING PARSED from 1 session file(s) \u2014 that is a format "
                                          "change, not an empty machine"});
  EXPECT_TRUE(out.str().empty());
}

TEST_F(BackfillTest, WithoutHomeNothingIsRead) {
  vesk_testing::ScopedEnv no_home("HOME", std::nullopt);
  std::ostringstream out;
  const auto report = backfill_into(store(), false, now(), out);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->sessions, 0u);
  EXPECT_EQ(report->sightings_written, 0u);
}

TEST(MessageUrls, WordsWithTheSchemeAreCutAtTheirEndAndTrailingPunctuation) {
  struct Case {
    std::string text;
    std::vector<std::string> urls;
  };
  const std::vector<Case> cases = {
      {"see https://github.com/acme/widget/pull/7?tab=files).", {"https://github.com/acme/widget/pull/7?tab=files"}},
      {"(https://inside.example/brackets)", {}},
      {"https://a.example/x), http://b.example/y;", {"https://a.example/x", "http://b.example/y"}},
      {"HTTPS://upper.example ftp://no.example https:/half", {}},
      {"tab\thttps://t.example/p\u3000https://ideographic.example/", {"https://t.example/p",
                                                                      "https://ideographic.example/"}},
      {"https://host/path\u00e9tail", {"https://host/path"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(urls_in(c.text), c.urls);
  }
}

}  // namespace
}  // namespace vesk_daemon::testing
