// Stances per item kind, the reset of what was learned, and the subjects on a frame.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "open_items_fixture.h"
#include "vesk_store/interjections/frame_subject.h"

namespace vesk_store::items_testing {
namespace {

using Policy = std::vector<std::pair<std::string, std::string>>;

class InterjectionPolicy : public ItemsStore {
 protected:
  // Pairs are (kind, stance) in the store's order. The tests expect them sorted by kind.
  static Policy policy() {
    auto r = store().interjection_kind_policy();
    EXPECT_TRUE(r) << message_of(r);
    return r ? *r : Policy{};
  }
  // The fatal assertion in this void helper returns from the helper only. The calling test keeps
  // running and is marked failed.
  static void stance(std::string_view kind, std::optional<std::string_view> s, std::int64_t at) {
    auto r = store().set_interjection_kind_stance(kind, s, at);
    ASSERT_TRUE(r) << message_of(r);
  }
};

TEST_F(InterjectionPolicy, OneStancePerKindReplacedAndCleared) {
  stance("decision", "muted", 1000);
  // The second stance replaces the first. The kind keeps one row, and its at_ms moves to 2000.
  stance("decision", "encouraged", 2000);
  EXPECT_EQ(policy(), (Policy{{"decision", "encouraged"}}));
  EXPECT_EQ(scalar("SELECT at_ms FROM interjection_kind_policy WHERE item_kind = 'decision'"), 2000);

  // An empty stance deletes the kind's row instead of storing NULL.
  stance("decision", std::nullopt, 3000);
  EXPECT_EQ(policy(), Policy{});
  stance("task", std::nullopt, 3000);  // nothing to clear is fine
  EXPECT_EQ(policy(), Policy{});
}

TEST_F(InterjectionPolicy, ListsByKindAndRefusesUnknownStances) {
  stance("task", "muted", 1);
  stance("decision", "encouraged", 2);
  stance("open_question", "muted", 3);
  EXPECT_EQ(policy(), (Policy{{"decision", "encouraged"}, {"open_question", "muted"}, {"task", "muted"}}));

  // The uppercase variant and the empty string are refused by the table just as an unknown word
  // is. The rows already stored are left as they were.
  for (std::string_view bad : {"silenced", "Muted", ""}) {
    auto r = store().set_interjection_kind_stance("task", bad, 4);
    ASSERT_FALSE(r) << bad;
    EXPECT_TRUE(r.error().is<error::Sqlite>());
  }
  EXPECT_EQ(policy(), (Policy{{"decision", "encouraged"}, {"open_question", "muted"}, {"task", "muted"}}));
}

TEST_F(InterjectionPolicy, ResetDeletesOutcomesAndStancesTogether) {
  const auto n = node("task", "ship it");
  // Odd i attaches the node and even i records an anonymous row, giving five rows. With the two
  // stances, the reset below removes 7 rows.
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(store().record_interjection_outcome(i % 2 ? std::optional<NodeId>(n) : std::nullopt, "task",
                                                    "shown", std::nullopt, std::nullopt, 1000 + i));
  }
  stance("task", "muted", 1);
  stance("decision", "encouraged", 1);

  auto deleted = store().reset_interjection_learning();
  ASSERT_TRUE(deleted) << message_of(deleted);
  EXPECT_EQ(*deleted, 7u);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM interjection_outcomes"), 0);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM interjection_kind_policy"), 0);

  // A second reset finds nothing, returns 0, and still succeeds.
  auto again = store().reset_interjection_learning();
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, 0u);
}

TEST_F(InterjectionPolicy, ResetIsAllOrNothing) {
  const auto n = node("task", "ship it");
  ASSERT_TRUE(store().record_interjection_outcome(n, "task", "shown", std::nullopt, std::nullopt, 1000));
  stance("task", "muted", 1);
  // Make the second delete fail after the first has run.
  exec("CREATE TEMP TRIGGER keep_policy BEFORE DELETE ON main.interjection_kind_policy "
      "BEGIN SELECT RAISE(ABORT, 'kept'); END;");
  // The temp trigger aborts the policy delete after the outcomes delete has run. It is dropped
  // straight after the call so later tests run without it.
  auto r = store().reset_interjection_learning();
  exec("DROP TRIGGER temp.keep_policy");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is<error::Sqlite>());
  // Both tables keep their single row, so the outcomes delete was rolled back with the failed one.
  // autocommit() being true shows no transaction was left open.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM interjection_outcomes"), 1);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM interjection_kind_policy"), 1);
  EXPECT_TRUE(db().autocommit());
}

TEST_F(InterjectionPolicy, SubjectsOnAFrameAreLiveWorkEntitiesMostSeenFirst) {
  const auto file = node("file", "src/main.rs");
  const auto repo = node("repo", "vesk");
  const auto issue = node("issue", "ves-12");
  const auto project = node("project", "apollo");
  const auto person = node("person", "ann");
  const auto topic = node("topic", "sqlite");
  const auto retired_file = node("file", "old.rs");
  const auto merged_in = node("file", "main.rs");
  retire(retired_file);
  retire(merged_in, file);

  // file and repo: 12 distinct keys each, most of them on other frames; the issue 3, the project 1.
  for (int i = 0; i < 12; ++i) {
    // Only i == 0 lands on frame 1. The rest alternate between frames 3 (odd i) and 2 (even i).
    // The count of 12 therefore covers keys on every frame, for each node seen on frame 1.
    const FrameId f{i == 0 ? 1 : 2 + i % 2};
    sight(file, f, "f" + std::to_string(i));
    sight(repo, f, "r" + std::to_string(i));
  }
  // Repeating key f0 adds a row but not a key, so the file stays at 12.
  sight(file, FrameId{1}, "f0");  // a second row under a key already counted
  sight(issue, FrameId{1}, "i1");
  sight(issue, FrameId{1}, "i2");
  // Key i3 is on frame 3 but still counts toward the issue's 3.
  sight(issue, FrameId{3}, "i3");
  sight(project, FrameId{1}, "p1");
  // The person, topic and retired file are all seen on frame 1, yet none of them appears in the
  // expected list.
  sight(person, FrameId{1}, "x1");
  sight(topic, FrameId{1}, "x2");
  sight(retired_file, FrameId{1}, "x3");
  // Evidence of a node merged into the file counts for neither, and the merged node is not listed.
  sight(merged_in, FrameId{1}, "m1");
  sight(merged_in, FrameId{1}, "m2");

  auto subjects = store().anchor_subjects_on_frame(FrameId{1});
  ASSERT_TRUE(subjects) << message_of(subjects);
  // Results are ordered by count, highest first. The file and repo tie at 12, and the test expects
  // the file ahead of the repo.
  const std::vector<knowledge::FrameSubject> expected = {
      {file, "file", 12}, {repo, "repo", 12}, {issue, "issue", 3}, {project, "project", 1}};
  EXPECT_EQ(*subjects, expected);

  // A frame with no sightings gives a successful empty result, not an error.
  auto empty = store().anchor_subjects_on_frame(FrameId{99});
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

}  // namespace
}  // namespace vesk_store::items_testing
