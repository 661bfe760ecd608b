// Agent sessions and their messages: the session key, the resume position, the secret filter, the
// transcript memo and the reads that scope an agent's work.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "knowledge_fixture.h"
#include "vesk_store/sessions/resume.h"
#include "vesk_types/sighting.h"

namespace vesk_store::testing {
namespace {

using vesk_types::SightingAnchor;

const std::string kAwsKey = std::string("AKIA") + "IOSFODNN7EXAMPLE";

class SessionsTest : public KnowledgeStore {
 protected:
  sessions::Resume open_session(std::string_view external_id, std::optional<std::string_view> cwd = std::nullopt,
                                std::string_view agent = "claude-code") {
    auto r = store().upsert_agent_session(agent, external_id, "/t/a.jsonl", cwd, 10, 20);
    EXPECT_TRUE(r && *r) << (r ? "forgotten" : r.error().message());
    return r && *r ? **r : sessions::Resume{};
  }
  std::int64_t add(std::int64_t session, std::int64_t seq, std::string_view text = "hello") {
    auto r = store().insert_session_message(session, seq, "user", text, kNow);
    EXPECT_TRUE(r && *r) << (r ? "nothing stored" : r.error().message());
    return r && *r ? **r : -1;
  }
  std::optional<std::string> stored_text(std::int64_t session, std::int64_t seq) {
    auto r =
        db().one<std::string>("SELECT text FROM session_messages WHERE session_id = ?1 AND seq = ?2", session, seq);
    EXPECT_TRUE(r);
    return r ? *r : std::nullopt;
  }
};

TEST_F(SessionsTest, ResumesAfterTheHighestStoredOrForgottenPosition) {
  const auto first = open_session("s-1");
  EXPECT_EQ(first.next_seq, 0);
  for (int seq = 0; seq < 10; ++seq) add(first.session_id, seq);
  // 8 and 9 forgotten: their rows go, their tombstones stay.
  exec("INSERT INTO session_message_tombstones (session_id, seq, forgotten_at_ms) "
      "SELECT session_id, seq, 1 FROM session_messages WHERE seq >= 8");
  exec("DELETE FROM session_messages WHERE seq >= 8");

  const auto again = open_session("s-1");
  EXPECT_EQ(again.session_id, first.session_id);
  EXPECT_EQ(again.next_seq, 10);

  // Tombstones alone count too.
  const auto other = open_session("s-2");
  exec(fmt::format("INSERT INTO session_message_tombstones (session_id, seq, forgotten_at_ms) VALUES ({}, 4, 1)",
                  other.session_id));
  EXPECT_EQ(open_session("s-2").next_seq, 5);
}

TEST_F(SessionsTest, ASessionIsFoundByItsAgentAndIdExactly) {
  const auto claude = open_session("s-1");
  const auto codex = open_session("s-1", std::nullopt, "codex");
  const std::vector<std::tuple<const char*, const char*, std::optional<std::int64_t>>> cases = {
      {"claude-code", "s-1", claude.session_id}, {"codex", "s-1", codex.session_id},
      {"Claude-Code", "s-1", std::nullopt},      {"claude-code", "S-1", std::nullopt},
      {"claude-code", "s-2", std::nullopt},
  };
  for (const auto& [agent, external_id, id] : cases) {
    SCOPED_TRACE(std::string(agent) + " " + external_id);
    EXPECT_EQ(store().agent_session_id(agent, external_id).value(), id);
  }
}

TEST_F(SessionsTest, UpsertKeepsTheFirstCwdAndStartAndTakesTheNewPath) {
  auto first = store().upsert_agent_session("codex", "x", "/old.jsonl", "/work/a", 100, 200);
  ASSERT_TRUE(first && *first);
  auto second = store().upsert_agent_session("codex", "x", "/new.jsonl", "/work/b", 300, 400);
  ASSERT_TRUE(second && *second);
  EXPECT_EQ((*second)->session_id, (*first)->session_id);
  auto row = db().one<std::tuple<std::string, std::string, std::int64_t, std::int64_t>>(
      "SELECT source_path, cwd, started_at_ms, ingested_at_ms FROM agent_sessions WHERE id = ?1", (*first)->session_id);
  ASSERT_TRUE(row && *row);
  EXPECT_EQ(**row, std::make_tuple(std::string("/new.jsonl"), std::string("/work/a"), std::int64_t{100},
                                   std::int64_t{400}));
  // Another agent with the same session id is another conversation.
  auto other = store().upsert_agent_session("claude-code", "x", "/c.jsonl", std::nullopt, 1, 1);
  ASSERT_TRUE(other && *other);
  EXPECT_NE((*other)->session_id, (*first)->session_id);
}

TEST_F(SessionsTest, AForgottenConversationIsRefusedAndNotCreated) {
  exec("INSERT INTO forgotten_sessions (agent, external_id, forgotten_at_ms) VALUES ('codex', 'gone', 1)");
  auto r = store().upsert_agent_session("codex", "gone", "/t.jsonl", std::nullopt, 1, 2);
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_FALSE(*r);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM agent_sessions WHERE external_id = 'gone'"), 0);
}

TEST_F(SessionsTest, MessagesPassTheSecretFilter) {
  const auto s = open_session("secrets");
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> stored;  // none: nothing written
  };
  const std::vector<Case> cases = {
      {"no secret: byte for byte", "line one\r\nline two\n", "line one\r\nline two\n"},
      {"empty text is kept", "", ""},
      {"only non-blank line is secret", "  \n" + kAwsKey + "\n\t\n", std::nullopt},
      {"a secret line among others", "first\r\nkey " + kAwsKey + "\r\nlast\r\n", "first\nlast"},
      {"every line of a key block", "before\n-----BEGIN RSA PRIVATE KEY-----\nMIIEowIBAAKCAQEAvRzX1k2qY8sW\nQ3N0ZXN0aW5nIGtleSBibG9jayBsaW5l\n-----END RSA PRIVATE KEY-----",
       "before"},
  };
  std::int64_t seq = 0;
  for (const Case& c : cases) {
    auto r = store().insert_session_message(s.session_id, seq, "assistant", c.text, kNow);
    ASSERT_TRUE(r) << c.name << ": " << r.error().message();
    EXPECT_EQ(r->has_value(), c.stored.has_value()) << c.name;
    EXPECT_EQ(stored_text(s.session_id, seq), c.stored) << c.name;
    ++seq;
  }
}

TEST_F(SessionsTest, ASecondInsertAtTheSamePositionKeepsTheFirst) {
  const auto s = open_session("dup");
  add(s.session_id, 3, "first");
  auto again = store().insert_session_message(s.session_id, 3, "user", "second", kNow);
  ASSERT_TRUE(again);
  EXPECT_FALSE(*again);
  EXPECT_EQ(stored_text(s.session_id, 3), "first");
  // A role outside the schema's list is an error, not a silent skip.
  EXPECT_FALSE(store().insert_session_message(s.session_id, 4, "narrator", "x", kNow));
}

TEST_F(SessionsTest, TheTranscriptMemoMatchesOnlyTheExactStamp) {
  const auto s = open_session("memo");
  auto unchanged = [&](std::int64_t size, std::int64_t mtime) {
    auto r = store().session_source_unchanged("/t/a.jsonl", size, mtime);
    EXPECT_TRUE(r) << r.error().message();
    return r && *r;
  };
  EXPECT_FALSE(unchanged(100, 7)) << "a row with no stamp never matches";
  ASSERT_TRUE(store().stamp_session_source(s.session_id, 100, 7));
  EXPECT_TRUE(unchanged(100, 7));
  EXPECT_FALSE(unchanged(101, 7));
  EXPECT_FALSE(unchanged(100, 8));
  EXPECT_TRUE(store().stamp_session_source(987654, 1, 1)) << "an unknown row is no error";
}

TEST_F(SessionsTest, AgentScopeByIdCwdAndWindowsShowingTheCwd) {
  const NodeId by_id = node("file", "a.rs"), by_cwd = node("file", "b.rs"), by_url = node("file", "c.rs"),
               by_title = node("file", "d.rs"), too_old = node("file", "e.rs"), elsewhere = node("file", "f.rs");
  const auto mine = open_session("mine", "/home/u/proj-x/");
  const auto same_dir = open_session("other", "/home/u/proj-x/");
  const auto unrelated = open_session("far", "/srv/else");
  sight(by_id, SightingAnchor::session_message(add(mine.session_id, 0)), 100);
  sight(by_cwd, SightingAnchor::session_message(add(same_dir.session_id, 0)), 200);
  sight(elsewhere, SightingAnchor::session_message(add(unrelated.session_id, 0)), 300);
  sight(by_url, SightingAnchor::frame(frame(5000, std::nullopt, std::nullopt, std::nullopt,
                                            "file:///home/u/proj-x/src/c.rs")),
        400);
  sight(by_title, SightingAnchor::frame(frame(5000, std::nullopt, std::nullopt, "main.rs - PROJ-X")), 500);
  sight(too_old, SightingAnchor::frame(frame(10, std::nullopt, std::nullopt, "proj-x")), 600);

  auto scope = store().nodes_in_agent_scope("mine", std::nullopt, 1000);
  ASSERT_TRUE(scope) << scope.error().message();
  EXPECT_EQ(*scope, (std::unordered_set<NodeId>{by_id}));

  scope = store().nodes_in_agent_scope(std::nullopt, "/home/u/proj-x/", 1000);
  ASSERT_TRUE(scope) << scope.error().message();
  EXPECT_EQ(*scope, (std::unordered_set<NodeId>{by_id, by_cwd, by_url, by_title}));

  scope = store().nodes_in_agent_scope(std::nullopt, std::nullopt, 0);
  ASSERT_TRUE(scope);
  EXPECT_TRUE(scope->empty());
}

TEST_F(SessionsTest, AgentScopeTakesWildcardsInTheCwdLiterally) {
  const NodeId shown = node("file", "shown.rs"), lookalike = node("file", "lookalike.rs"),
               title_lookalike = node("file", "title.rs"), short_base = node("file", "short.rs");
  sight(shown, SightingAnchor::frame(frame(5000, std::nullopt, std::nullopt, std::nullopt, "file:///w/a_%c/x")), 1);
  // "_" and "%" would match these if they were wildcards.
  sight(lookalike, SightingAnchor::frame(frame(5000, std::nullopt, std::nullopt, std::nullopt, "file:///w/abzzc/x")),
        2);
  sight(title_lookalike, SightingAnchor::frame(frame(5000, std::nullopt, std::nullopt, "x - abzzc")), 3);
  auto scope = store().nodes_in_agent_scope(std::nullopt, "/w/a_%c", 0);
  ASSERT_TRUE(scope) << scope.error().message();
  EXPECT_EQ(*scope, (std::unordered_set<NodeId>{shown}));

  // A cwd of "%" is a directory named "%", not every URL; a one-character base adds no title test.
  sight(short_base, SightingAnchor::frame(frame(5000, std::nullopt, std::nullopt, "editor - %")), 4);
  scope = store().nodes_in_agent_scope(std::nullopt, "/%", 0);
  ASSERT_TRUE(scope) << scope.error().message();
  EXPECT_TRUE(scope->empty());
}

TEST_F(SessionsTest, ProjectInScopeIsTheNewestLiveRepoOrProject) {
  const NodeId repo = node("repo", "github.com/u/x"), project = node("project", "x"),
               retired = node("repo", "github.com/u/old"), file = node("file", "newest.rs");
  const auto s = open_session("proj", "/w/x");
  sight(repo, SightingAnchor::session_message(add(s.session_id, 0)), 100);
  sight(project, SightingAnchor::session_message(add(s.session_id, 1)), 200);
  sight(retired, SightingAnchor::session_message(add(s.session_id, 2)), 300);
  sight(file, SightingAnchor::session_message(add(s.session_id, 3)), 400);
  retire(retired, repo);

  auto found = store().project_in_agent_scope(std::nullopt, "/w/x");
  ASSERT_TRUE(found) << found.error().message();
  EXPECT_EQ(*found, project);
  found = store().project_in_agent_scope("nobody", std::nullopt);
  ASSERT_TRUE(found);
  EXPECT_FALSE(*found);
  found = store().project_in_agent_scope(std::nullopt, std::nullopt);
  ASSERT_TRUE(found);
  EXPECT_FALSE(*found);
}

TEST_F(SessionsTest, DominantCwdCountsSightingsPerWorkingDirectory) {
  const NodeId a = node("file", "a.rs"), b = node("file", "b.rs");
  const auto one = open_session("one", "/w/one");
  const auto two = open_session("two", "/w/two");
  const auto none = open_session("none");
  sight(a, SightingAnchor::session_message(add(one.session_id, 0)), 1);
  sight(a, SightingAnchor::session_message(add(two.session_id, 0)), 1);
  sight(b, SightingAnchor::session_message(add(two.session_id, 1)), 1);
  sight(b, SightingAnchor::session_message(add(none.session_id, 0)), 1);
  sight(b, SightingAnchor::session_message(add(none.session_id, 1)), 1);

  const std::vector<NodeId> both = {a, b};
  auto cwd = store().dominant_cwd(both);
  ASSERT_TRUE(cwd) << cwd.error().message();
  EXPECT_EQ(*cwd, "/w/two");
  // A tie goes to the smaller text.
  const std::vector<NodeId> only_a = {a};
  cwd = store().dominant_cwd(only_a);
  ASSERT_TRUE(cwd);
  EXPECT_EQ(*cwd, "/w/one");
  cwd = store().dominant_cwd({});
  ASSERT_TRUE(cwd);
  EXPECT_FALSE(*cwd);
}

}  // namespace
}  // namespace vesk_store::testing
