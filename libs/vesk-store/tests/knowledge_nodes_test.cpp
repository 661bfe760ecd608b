// Finding or creating nodes (exact, suffix and OCR-variant rules), aliases, merge resolution and
// label lookups.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "knowledge_fixture.h"
#include "vesk_store/knowledge/node.h"

namespace vesk_store::testing {
namespace {

using knowledge::AliasKind;
using knowledge::NewNode;
using knowledge::Ownership;

class Nodes : public KnowledgeStore {
 protected:
  NodeId file(std::string_view label, std::optional<std::string> display = std::nullopt,
              std::optional<FrameId> frame = std::nullopt) {
    NewNode n{"file", std::string(label), std::move(display), std::nullopt, Ownership::personal, false};
    auto id = store().upsert_node(n, kNow, frame);
    EXPECT_TRUE(id) << id.error().message();
    return id ? *id : NodeId{};
  }

  std::string label_of(NodeId id) {
    auto v = db().one<std::string>("SELECT label FROM nodes WHERE id = ?1", id.value);
    return v && *v ? **v : "<none>";
  }
  std::string display_of(NodeId id) {
    auto v = db().one<std::optional<std::string>>("SELECT display_label FROM nodes WHERE id = ?1", id.value);
    return v && *v && **v ? ***v : "<null>";
  }
  // alias -> (kind, source frame or -1) of a node's aliases.
  std::vector<std::tuple<std::string, std::string, std::int64_t>> aliases_of(NodeId id) {
    auto rows = db().query<std::tuple<std::string, std::string, std::int64_t>>(
        "SELECT alias, alias_kind, COALESCE(source_frame_id, -1) FROM node_aliases WHERE node_id = ?1 ORDER BY alias",
        id.value);
    EXPECT_TRUE(rows) << rows.error().message;
    return rows ? *rows : decltype(aliases_of(id)){};
  }
  std::int64_t node_count() { return scalar("SELECT COUNT(*) FROM nodes"); }
};

TEST_F(Nodes, CreatesAndReturnsExactMatchUntouched) {
  NewNode first{"person", "ann", "Ann", R"({"team":"core"})", Ownership::work, true};
  auto id = store().upsert_node(first, kNow);
  ASSERT_TRUE(id) << id.error().message();
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM nodes WHERE display_label = 'Ann' AND metadata = '{\"team\":\"core\"}' "
                   "AND ownership = 'work' AND promotable = 1 AND created_at_ms = 1700000000000 "
                   "AND retired_at_ms IS NULL"),
            1);

  NewNode again{"person", "ann", "ANN", std::nullopt, Ownership::shared, false};
  auto second = store().upsert_node(again, kNow + 5);
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, *id);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM nodes WHERE display_label = 'Ann' AND ownership = 'work' AND promotable = 1 "
                   "AND metadata IS NOT NULL AND created_at_ms = 1700000000000"),
            1);

  // The type is part of the identity.
  EXPECT_NE(node("topic", "ann"), *id);
}

TEST_F(Nodes, ExactMatchOnRetiredNodeFollowsTheMerge) {
  NodeId loser = node("repo", "vesk-old");
  NodeId survivor = node("repo", "vesk");
  retire(loser, survivor);
  EXPECT_EQ(node("repo", "vesk-old"), survivor);

  NodeId orphan = node("repo", "orphaned");
  retire(orphan, std::nullopt);  // survivor deleted: the pointer is gone, the retirement is not
  EXPECT_EQ(node("repo", "orphaned"), orphan);
}

TEST_F(Nodes, SuffixRuleRelabelsOrAliases) {
  // The longer form arriving second becomes the label; the cut-off one an alias.
  NodeId short_first = file("src/main.md");
  EXPECT_EQ(file("project/src/main.md", "Project/src/main.md"), short_first);
  EXPECT_EQ(label_of(short_first), "project/src/main.md");
  EXPECT_EQ(display_of(short_first), "Project/src/main.md");
  EXPECT_EQ(aliases_of(short_first), (decltype(aliases_of(short_first)){{"src/main.md", "observed", -1}}));

  // Without a display label, the new label is displayed.
  NodeId plain = file("lib/util.cpp");
  EXPECT_EQ(file("deep/lib/util.cpp"), plain);
  EXPECT_EQ(display_of(plain), "deep/lib/util.cpp");

  // The cut-off form arriving second: the label stays.
  NodeId long_first = file("project/docs/guide.md");
  EXPECT_EQ(file("docs/guide.md"), long_first);
  EXPECT_EQ(label_of(long_first), "project/docs/guide.md");
  EXPECT_EQ(aliases_of(long_first), (decltype(aliases_of(long_first)){{"docs/guide.md", "observed", -1}}));

  // A suffix need not start at a separator.
  EXPECT_EQ(file("ocs/guide.md"), long_first);
}

TEST_F(Nodes, SuffixRuleAmbiguityLengthFloorAndType) {
  NodeId a = file("a/src/main.md");
  NodeId b = file("b/src/main.md");
  const auto before = node_count();
  NodeId third = file("src/main.md");
  EXPECT_NE(third, a);
  EXPECT_NE(third, b);
  EXPECT_EQ(node_count(), before + 1);

  // Nine characters are never matched; ten can be.
  NodeId nine_host = file("x/abcd.txt1");
  (void)nine_host;
  NodeId nine = file("abcd.txt1");  // 9 characters, a suffix of the 11-character label
  EXPECT_NE(nine, nine_host);
  NodeId ten_host = file("x/abcde.txt1");
  EXPECT_EQ(file("abcde.txt1"), ten_host);

  // Other types never use the rule.
  NodeId topic = node("topic", "long project name");
  EXPECT_NE(node("topic", "project name"), topic);

  // Retired file nodes are no candidates.
  NodeId retired = file("old/tree/readme.md");
  retire(retired, std::nullopt);
  EXPECT_NE(file("tree/readme.md"), retired);
}

TEST_F(Nodes, OcrVariantRule) {
  NodeId report = file("report_2024.txt");
  EXPECT_EQ(file("rep0rt_2024.txt"), report);
  EXPECT_EQ(label_of(report), "report_2024.txt");
  EXPECT_EQ(aliases_of(report), (decltype(aliases_of(report)){{"rep0rt_2024.txt", "observed", -1}}));

  // Case is not confused: a new node.
  EXPECT_NE(file("REPORT_2024.TXT"), report);

  // A variant of a node that already carries the alias changes nothing more.
  EXPECT_EQ(file("rep0rt_2024.txt"), report);
  EXPECT_EQ(aliases_of(report).size(), 1u);
}

TEST_F(Nodes, OcrVariantAmbiguousCreatesNode) {
  // Made with plain SQL so neither is attached to the other.
  exec("INSERT INTO nodes (node_type, label, created_at_ms) VALUES ('file', 'notes_2024.md', 0), "
      "('file', 'notes-2024.md', 0)");
  const auto before = node_count();
  NodeId fresh = file("n0tes_2024.md");  // differs from the first at 0/o, from the second also at _/-
  EXPECT_EQ(node_count(), before + 1);
  EXPECT_EQ(label_of(fresh), "n0tes_2024.md");

  // Nine characters never count as a variant.
  NodeId nine = file("abcd_1.md");
  EXPECT_NE(file("abcd_l.md"), nine);
}

TEST_F(Nodes, ObservedAliasesCarryTheirFrame) {
  FrameId seen = frame(1000);
  NodeId report = file("report_2024.txt");
  EXPECT_EQ(file("rep0rt_2024.txt", std::nullopt, seen), report);
  NodeId guide = file("project/docs/guide.md");
  EXPECT_EQ(file("docs/guide.md", std::nullopt, seen), guide);
  // The relabel's alias is the old label, read from an earlier, unknown frame.
  NodeId main = file("src/main.md");
  EXPECT_EQ(file("project/src/main.md", std::nullopt, seen), main);

  EXPECT_EQ(aliases_of(report), (decltype(aliases_of(report)){{"rep0rt_2024.txt", "observed", seen.value}}));
  EXPECT_EQ(aliases_of(guide), (decltype(aliases_of(guide)){{"docs/guide.md", "observed", seen.value}}));
  EXPECT_EQ(aliases_of(main), (decltype(aliases_of(main)){{"src/main.md", "observed", -1}}));

  // Forgetting the frame deletes its observed aliases; a user alias survives.
  ASSERT_TRUE(store().add_alias(report, "the report", AliasKind::user, seen, kNow));
  exec("DELETE FROM node_aliases WHERE source_frame_id = " + std::to_string(seen.value) +
      " AND alias_kind = 'observed'; DELETE FROM frames WHERE id = " + std::to_string(seen.value));
  EXPECT_EQ(aliases_of(report), (decltype(aliases_of(report)){{"the report", "user", -1}}));
  EXPECT_TRUE(aliases_of(guide).empty());
}

TEST_F(Nodes, AddAliasKeepsTheFirstRowAndCounts) {
  NodeId n = node("topic", "planning");
  NodeId m = node("topic", "roadmap");
  node("topic", "no aliases");
  FrameId f = frame(1);
  ASSERT_TRUE(store().add_alias(n, "plan", AliasKind::embedding, f, 10));
  ASSERT_TRUE(store().add_alias(n, "plan", AliasKind::user, std::nullopt, 20));
  ASSERT_TRUE(store().add_alias(n, "plans", AliasKind::user, std::nullopt, 30));
  ASSERT_TRUE(store().add_alias(m, "plan", AliasKind::observed, std::nullopt, 40));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM node_aliases WHERE alias = 'plan' AND alias_kind = 'embedding' "
                   "AND source_frame_id IS NOT NULL AND created_at_ms = 10"),
            1);

  auto counts = store().alias_counts();
  ASSERT_TRUE(counts) << counts.error().message();
  EXPECT_EQ(*counts, (std::unordered_map<NodeId, std::uint64_t>{{n, 2}, {m, 1}}));

  // An alias of a node that no longer exists is refused.
  auto missing = store().add_alias(NodeId{999999}, "x", AliasKind::user, std::nullopt, 0);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().is<error::Sqlite>());
}

TEST_F(Nodes, EvidenceAndLiveIdFollowMergesWithinTheHopLimit) {
  // A chain of nine merges: n0 -> n1 -> ... -> n9.
  std::vector<NodeId> chain;
  for (int i = 0; i <= 9; ++i) chain.push_back(node("topic", "chain " + std::to_string(i)));
  for (int i = 0; i < 9; ++i) retire(chain[i], chain[i + 1]);
  EXPECT_EQ(store().evidence_id(chain[0]).value(), chain[8]);
  EXPECT_EQ(store().evidence_id(chain[1]).value(), chain[9]);
  EXPECT_EQ(store().live_id(chain[1]).value(), std::optional(chain[9]));
  EXPECT_EQ(store().live_id(chain[0]).value(), std::nullopt);  // stops on the retired n8

  NodeId live = node("topic", "live");
  EXPECT_EQ(store().evidence_id(live).value(), live);
  EXPECT_EQ(store().live_id(live).value(), std::optional(live));

  NodeId orphan = node("topic", "orphan");
  retire(orphan, std::nullopt);
  EXPECT_EQ(store().evidence_id(orphan).value(), orphan);
  EXPECT_EQ(store().live_id(orphan).value(), std::nullopt);

  // A cycle ends at the hop limit.
  NodeId x = node("topic", "x"), y = node("topic", "y");
  retire(x, y);
  retire(y, x);
  EXPECT_EQ(store().evidence_id(x).value(), x);  // eight links: x y x y x y x y x
  EXPECT_EQ(store().live_id(x).value(), std::nullopt);

  EXPECT_EQ(store().evidence_id(NodeId{424242}).value(), NodeId{424242});
  EXPECT_EQ(store().live_id(NodeId{424242}).value(), std::nullopt);
}

TEST_F(Nodes, LabelLookups) {
  NodeId main = node("file", "main.md");
  NodeId ete = node("topic", "été.md");
  NodeId person = node("person", "ann");
  exec("UPDATE nodes SET display_label = 'Ann' WHERE label = 'ann'");

  EXPECT_EQ(store().node_label(person).value(), std::optional(std::pair<std::string, std::string>{"person", "Ann"}));
  EXPECT_EQ(store().node_label(main).value(), std::optional(std::pair<std::string, std::string>{"file", "main.md"}));
  EXPECT_EQ(store().node_label(NodeId{999999}).value(), std::nullopt);

  // Trimmed (Unicode white space) and fully lowercased on our side.
  EXPECT_EQ(store().node_id_by_label(" \t Main.MD\u3000").value(), std::optional(main));
  EXPECT_EQ(store().node_id_by_label("ÉTÉ.MD").value(), std::optional(ete));
  EXPECT_EQ(store().node_id_by_label("nothing").value(), std::nullopt);

  // Several types sharing a label: the same one every time.
  NodeId topic_ann = node("topic", "ann");
  auto first = store().node_id_by_label("ann").value();
  EXPECT_EQ(first, std::optional(std::min(person, topic_ann)));

  // By alias when the label fails; an alias stored in capitals is found.
  NodeId guide = node("file", "docs/guide.md");
  ASSERT_TRUE(store().add_alias(guide, "Main.MDX", AliasKind::user, std::nullopt, 0));
  EXPECT_EQ(store().node_id_by_label_or_alias("  main.mdx ").value(), std::optional(guide));
  EXPECT_EQ(store().node_id_by_label_or_alias("Main.md").value(), std::optional(main));

  // Retired nodes are found by neither, and their aliases lead nowhere.
  NodeId survivor = node("file", "survivor.md");
  retire(guide, survivor);
  retire(main, survivor);
  EXPECT_EQ(store().node_id_by_label("main.md").value(), std::nullopt);
  EXPECT_EQ(store().node_id_by_label_or_alias("main.mdx").value(), std::nullopt);
  // ... but node_label still answers for a retired node.
  EXPECT_TRUE(store().node_label(main).value().has_value());

  auto files = store().live_file_labels();
  ASSERT_TRUE(files) << files.error().message();
  EXPECT_EQ(*files, (std::vector<std::pair<NodeId, std::string>>{{survivor, "survivor.md"}}));
}

}  // namespace
}  // namespace vesk_store::testing
