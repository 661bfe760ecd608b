// The store maintenance commands as the user runs them: the real program in a temporary HOME,
// with and without a daemon.
#include <fcntl.h>
#include <sys/file.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli_home_fixture.h"
#include "vesk_base/unique_fd.h"
#include "vesk_daemon/cli/write_through.h"
#include "vesk_store/key.h"
#include "vesk_store/sessions/resume.h"
#include "vesk_store/store.h"
#include "vesk_store/testing.h"
#include "vesk_testing/fake_daemon.h"
#include "vesk_testing/temp_home.h"

namespace {

using vesk_server::proto::Request;
using vesk_server::proto::Response;
using vesk_daemon_test::veskd;
using vesk_daemon_test::wall_now_ms;

// Runs the real veskd program in a temporary HOME to check the store maintenance commands: dedupe,
// forget-session, lifecycle-review, migrate and backfill. Commands that need a daemon are answered
// by a FakeDaemon whose reply is set per case and whose recorded requests are checked afterwards.
// Commands that work on the store directly read what add_session, or raw SQL, wrote through the
// fixture's store() writer. The lock cases hold an exclusive flock on state/veskd.lock, which the
// program takes as a running daemon, and check that writing commands refuse with exit 1.
class MaintenanceTest : public vesk_daemon_test::CliHomeTest {
 protected:
  // A session with `messages` messages, the first at `first_at_ms`; gives its id.
  std::int64_t add_session(std::string_view agent, std::string_view external_id, std::optional<std::string_view> cwd,
                           int messages, std::int64_t first_at_ms) {
    auto writer = store();
    // The session's first and last times are both first_at_ms; cwd may be absent and is then
    // listed as a dash.
    auto resume = writer->upsert_agent_session(agent, external_id, "/tmp/source.jsonl", cwd, first_at_ms, first_at_ms);
    // The result must hold a value at both levels, a call that succeeded and actually returned a
    // session, before session_id is read.
    EXPECT_TRUE(resume && *resume);
    const std::int64_t id = (*resume)->session_id;
    for (int i = 0; i < messages; ++i) {
      // Message i gets index i and time first_at_ms + i: with first_at_ms 1000 and three messages
      // the times are 1000, 1001 and 1002.
      EXPECT_TRUE(writer->insert_session_message(id, i, "user", "message " + std::to_string(i), first_at_ms + i));
    }
    return id;
  }
};

TEST_F(MaintenanceTest, DedupeReportsWhatTheDaemonFoundAndNeedsIt) {
  // With no daemon listening, dedupe exits 1 and prints nothing on stdout.
  const auto alone = veskd({"dedupe"});
  EXPECT_EQ(alone.status, 1);
  EXPECT_EQ(alone.out, "");

  struct Case {
    std::vector<std::string> args;
    Response reply;
    std::string out;
  };
  // In the outputs below, the first field prints as the pair count, the third as the proposals
  // left, and the fourth as the pairs that could not be applied.
  const Response::Dedupe found{1, {{"vesk-daemon", "vesk daemon", "same label once spaces are folded"}}, 2, 1};
  const std::vector<Case> cases = {
      {{"dedupe"}, Response(found),
       "  vesk-daemon\n  vesk daemon\n    same label once spaces are folded\n\n"
       "1 pair(s) would be merged.\nNothing has changed. Run `veskd dedupe --apply` to do it.\n"
       "\n2 proposal(s) are left for you — the ones no rule can settle.\n"},
      {{"dedupe", "now", "--apply"}, Response(found),
       "  vesk-daemon\n  vesk daemon\n    same label once spaces are folded\n\n1 merged.\n"
       "1 could not be applied because the other side had already been merged in this pass — run it again to finish "
       "them.\n\n2 proposal(s) are left for you — the ones no rule can settle.\n"},
      {{"dedupe", "--apply"}, Response(Response::Dedupe{0, {}, 0, 0}),
       "Nothing here is mechanically decidable.\n0 merged.\n\n0 proposal(s) are left for you — the ones no rule can "
       "settle.\n"},
      {{"dedupe"}, Response::error("store unavailable"), "unexpected reply: Error { message: \"store unavailable\" }\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> sent;
    {
      // Each case gets its own daemon, scoped to this block so it is gone before the next case
      // starts one.
      vesk_testing::FakeDaemon daemon([&](const Request&) { return c.reply; });
      const auto run = veskd(c.args);
      // Even the error reply exits 0; the program prints it on stdout as an unexpected reply.
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.out, c.out);
      sent = daemon.requests();
    }
    // Only an argument list ending in --apply asks for applying; the extra word "now" in the
    // second case does not change the request.
    const bool apply = c.args.back() == "--apply";
    ASSERT_EQ(sent.size(), 1u);
    // Exactly one serialized request goes out, a Dedupe carrying the apply flag.
    EXPECT_EQ(Request::deserialize(sent[0]).value(), Request(Request::Dedupe{apply}));
  }
}

TEST_F(MaintenanceTest, ForgetSessionListsTheSessionsNewestFirst) {
  add_session("claude-code", "a1", "/home/me/vesk", 3, 1'000);
  // The second session starts later and has no working directory, so it is listed first with a
  // dash in that column.
  add_session("codex", "b2", std::nullopt, 1, 5'000);
  const std::string list =
      "    id  agent         msgs  working directory\n"
      "     2  codex            1  —\n"
      "     1  claude-code      3  /home/me/vesk\n"
      "\nveskd forget-session <id>   destroys one, irreversibly\n";
  // The bare command and --list print the same table.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"forget-session"}, {"forget-session", "--list"}}) {
    const auto run = veskd(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, list);
  }
}

TEST_F(MaintenanceTest, ForgetSessionGoesThroughTheDaemonOrForgetsDirectly) {
  const std::int64_t id = add_session("claude-code", "a1", "/home/me/vesk", 2, 1'000);
  const std::string note =
      "\nIt stays forgotten: the source file is still on disk and backfill runs hourly,\n"
      "so a tombstone keeps the resume point from regressing and the session id is\n"
      "recorded as forgotten. The next backfill will report it as skipped.\n";
  {
    // With a daemon up, the command turns the numeric id into the session's agent and external id,
    // sends ForgetSession, and prints the daemon's text indented.
    vesk_testing::FakeDaemon daemon([](const Request&) { return Response::ok("2 message(s), 0 node(s) removed, 0 kept"); });
    // A leading + on the id is accepted.
    const auto run = veskd({"forget-session", "+" + std::to_string(id)});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "  2 message(s), 0 node(s) removed, 0 kept\n" + note);
    ASSERT_EQ(daemon.requests().size(), 1u);
    EXPECT_EQ(Request::deserialize(daemon.requests()[0]).value(), Request(Request::ForgetSession{"claude-code", "a1"}));
  }
  // The daemon did the forgetting above; the session is still in this store.
  const auto direct = veskd({"forget-session", std::to_string(id)});
  EXPECT_EQ(direct.status, 0) << direct.err;
  // With no daemon the program forgets the session itself and prints its own four counts, followed
  // by the same note.
  EXPECT_EQ(direct.out,
            "  messages deleted   2\n  sightings deleted  0\n  entities deleted   0\n"
            "  entities kept      0  (other evidence supports them)\n" +
                note);
}

TEST_F(MaintenanceTest, NumbersThatCannotBeReadFailBeforeAnythingIsDone) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // Each bad number fails with exit 1 and the parser's own message; "-5" counts as an invalid
  // digit, so a sign other than + is refused.
  const std::vector<Case> cases = {
      {{"forget-session", "12a"}, "invalid digit found in string"},
      {{"forget-session", "99999999999999999999"}, "number too large to fit in target type"},
      {{"lifecycle-review", "-5"}, "invalid digit found in string"},
      {{"lifecycle-review", ""}, "cannot parse integer from empty string"},
  };
  for (const auto& c : cases) {
    const auto run = veskd(c.args);
    EXPECT_EQ(run.status, 1) << c.args[1];
    EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
  }
}

TEST_F(MaintenanceTest, LifecycleReviewPrintsTheObservationsNewestFirst) {
  // An empty store gives one explanatory line instead of an empty list.
  EXPECT_EQ(veskd({"lifecycle-review"}).out, "No lifecycle candidates have been observed yet.\n");
  {
    auto writer = store();
    auto& db = vesk_store::testing::connection_of(*writer);
    // The observation refers to a frame, so a display, a segment and a frame, each with id 1, are
    // inserted first by raw SQL.
    for (const char* sql :
         {"INSERT INTO displays (id, display_uuid, width_px, height_px, first_seen_ms, last_seen_ms) "
          "VALUES (1, 'display-1', 1920, 1080, 0, 0)",
          "INSERT INTO segments (id, display_id, started_at_ms, rel_path) VALUES (1, 1, 0, 'seg-1')",
          "INSERT INTO frames (id, segment_id, offset_index, captured_at_ms, display_id, trigger_kind, width_px, "
          "height_px, src_width_px, src_height_px) VALUES (1, 1, 0, 1000, 1, 'manual', 10, 10, 10, 10)"}) {
      auto done = db.execute(sql);
      ASSERT_TRUE(done) << done.error().message;
    }
    // The confidence 0.876 prints rounded to 0.88, and the observation time 2000 prints in
    // brackets.
    ASSERT_EQ(writer->record_lifecycle_observation("ship the doctor", "task", "resolved", "refused_unknown", 0.876,
                                                     std::nullopt, vesk_types::FrameId{1}, 2'000), true);
  }
  // A leading + is accepted on this number too.
  const auto run = veskd({"lifecycle-review", "+5000"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "1 encrypted lifecycle observation(s), newest first\n"
            "labels are printed only because you requested this local review\n\n"
            "[2000] 0.88 task · resolved · refused_unknown\n  label: ship the doctor\n  matched node: none · source frame: 1\n\n");
}

TEST_F(MaintenanceTest, MigrateShowsItsUsageUnlessAskedAndWritesOnlyWithTheDaemonStopped) {
  // Without the exact --accept-ladder flag, even a prefix of it, migrate prints only its usage and
  // exits 0.
  const std::string usage_head = "usage: veskd migrate --accept-ladder\n";
  for (const std::vector<std::string>& args : {std::vector<std::string>{"migrate"}, {"migrate", "--accept"}}) {
    const auto run = veskd(args);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.out.starts_with(usage_head)) << run.out;
  }
  const auto accepted = veskd({"migrate", "--accept-ladder"});
  EXPECT_EQ(accepted.status, 0) << accepted.err;
  EXPECT_TRUE(accepted.out.ends_with("  schema verified against the ladder; fingerprint updated.\n")) << accepted.out;

  const auto state_dir = home_.data_dir() / "state";
  std::filesystem::create_directories(state_dir);
  // An exclusive, non-blocking flock on veskd.lock makes the program see a running daemon, so
  // migrate refuses with kDaemonBusy.
  vesk_base::UniqueFd lock(::open((state_dir / "veskd.lock").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  ASSERT_EQ(::flock(lock.get(), LOCK_EX | LOCK_NB), 0);
  const auto busy = veskd({"migrate", "--accept-ladder"});
  EXPECT_EQ(busy.status, 1);
  EXPECT_NE(busy.err.find(vesk_daemon::kDaemonBusy), std::string::npos) << busy.err;
}

TEST_F(MaintenanceTest, BackfillImportsTheHistoryOnlyWhileNoDaemonHoldsTheDatabase) {
  const auto transcript = home_.path() / ".claude/projects/acme/s1.jsonl";
  std::filesystem::create_directories(transcript.parent_path());
  // One transcript line holding one user message, so a successful backfill adds exactly one
  // message.
  std::ofstream(transcript) << R"({"type":"user","timestamp":"2025-03-04T05:06:07.000Z","cwd":"/w",)"
                               R"("message":{"role":"user","content":"Fix ACME-12 please"}})"
                            << '\n';
  // Counts session_messages through a fresh writer; -1 when the query gives no row.
  const auto messages = [&] {
    auto writer = store();
    return vesk_store::testing::connection_of(*writer)
        .one<std::int64_t>("SELECT COUNT(*) FROM session_messages")
        .value()
        .value_or(-1);
  };

  const auto state_dir = home_.data_dir() / "state";
  std::filesystem::create_directories(state_dir);
  {
    // The lock lives only in this block, so the backfill after it runs with no daemon holding the
    // database.
    vesk_base::UniqueFd lock(::open((state_dir / "veskd.lock").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_EQ(::flock(lock.get(), LOCK_EX | LOCK_NB), 0);
    const auto refused = veskd({"backfill"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("a running daemon holds the main database and imports the agent history itself"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(refused.out, "");
    // The refusal came before any import: the store is still empty.
    EXPECT_EQ(messages(), 0);
  }

  // The extra argument is ignored and the import goes ahead.
  const auto imported = veskd({"backfill", "ignored"});
  EXPECT_EQ(imported.status, 0) << imported.err;
  EXPECT_NE(imported.out.find("files 1  sessions 1  messages 1"), std::string::npos) << imported.out;
  EXPECT_EQ(messages(), 1);
}

}  // namespace
