// Project nodes from clusters: the label of a directory, grouping by dominant directory, the
// sightings written, and a second run that writes nothing.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "graph_fixture.h"
#include "vesk_graph/cluster/projects.h"

namespace vesk_graph::testing {
namespace {

using cluster::Cluster;
using cluster::WrittenProject;

// Checks that project_label reduces a working directory to its last component, and that
// write_projects turns clusters into project nodes. Each cluster is named after the directory
// mentioned most by the coding-agent messages that sight its nodes. Directories with the same
// label share one project node, and each cluster frame becomes a sighting keyed by directory and
// five-minute bucket. The WriteProjects fixture builds nodes and messages through GraphStore, runs
// the writer at kNow, and compares the connection's change total to show when nothing is written.
// A last test checks that the store's batched record_sightings answers each input and keeps
// sightings committed before a failure.
struct LabelCase {
  const char* cwd;
  const char* label;
};

// Each LabelCase pairs a working directory with the label project_label must return for it.
class ProjectLabel : public ::testing::TestWithParam<LabelCase> {};

TEST_P(ProjectLabel, IsTheLastComponentAsWritten) {
  EXPECT_EQ(cluster::project_label(GetParam().cwd), GetParam().label);
}

// Trailing slashes, one or several, are dropped before the last component is taken, and spaces
// inside a component stay. A single relative component is its own label, while the root, a doubled
// root and the empty string all give an empty label.
INSTANTIATE_TEST_SUITE_P(Projects, ProjectLabel,
                         ::testing::Values(LabelCase{"/home/ana/Widget", "Widget"},
                                           LabelCase{"/home/ana/Widget/", "Widget"},
                                           LabelCase{"/home/ana/Widget//", "Widget"},
                                           LabelCase{"/home/ana/My Project", "My Project"},
                                           LabelCase{"widget", "widget"}, LabelCase{"/", ""},
                                           LabelCase{"//", ""}, LabelCase{"", ""}));

class WriteProjects : public GraphStore {
 protected:
  // A node that coding-agent messages in `cwd` mention `times` times.
  NodeId agent_node(std::string_view label, std::optional<std::string_view> cwd, int times = 1) {
    // The node is created once and each loop pass adds one message sighting, so `times` is the
    // weight this directory gets when a cluster's dominant directory is chosen.
    const NodeId n = node("file", label);
    for (int i = 0; i < times; ++i) sight_message(n, message("claude-code", cwd, kNow), kNow);
    return n;
  }
  // Unwraps the result with ok, so a write failure fails the test; every run uses kNow as the
  // write time.
  std::vector<WrittenProject> run(const std::vector<Cluster>& clusters) {
    return ok(cluster::write_projects(store(), clusters, kNow));
  }
  std::int64_t count(std::string_view query) {
    auto r = vesk_store::testing::connection_of(store()).one<std::int64_t>(query);
    EXPECT_TRUE(r) << r.error().message;
    // Gives -1 both when the query fails and when it yields no value, so a broken query can never
    // match an expected count.
    return r && *r ? **r : -1;
  }
  // The connection's running total of changed rows; equal totals before and after a run mean that
  // run wrote nothing.
  std::int64_t writes() { return vesk_store::testing::connection_of(store()).total_changes(); }
};

TEST_F(WriteProjects, ClustersWithoutAWorkingDirectoryWriteNothing) {
  // a is mentioned only by a message with no working directory and b by no message at all, so the
  // cluster has no directory to be named by. The empty cluster list below likewise gives an empty
  // result, and neither call changes a row.
  const NodeId a = agent_node("a.rs", std::nullopt);
  const NodeId b = node("file", "b.rs");
  const FrameId f = frame(kNow);
  sight(b, f, kNow);
  const std::int64_t before = writes();
  EXPECT_TRUE(run({}).empty());
  EXPECT_TRUE(run({Cluster{{a, b}, {f}, 1}}).empty());
  EXPECT_EQ(writes(), before);
}

TEST_F(WriteProjects, OneProjectPerDirectoryWithASightingPerFrame) {
  const NodeId a = agent_node("a.rs", "/home/ana/widget", 2);
  const NodeId b = agent_node("b.rs", "/home/ana/gadget");
  const NodeId c = agent_node("c.rs", "/home/ana/widget/");
  const FrameId f1 = frame(kNow - 1'000'000);
  const FrameId f2 = frame(kNow - 2'000'000);
  const FrameId f3 = frame(kNow - 3'000'000);
  // The first and third cluster point at /home/ana/widget; the second at the trailing-slash form,
  // a different directory with the same label.
  const std::vector<Cluster> clusters{{{a, b}, {f1, f2}, 2}, {{c}, {f3}, 1}, {{a}, {f3}, 1}};
  // In the first cluster, widget weighs 2 (a twice) against gadget's 1 (b), so widget wins. The
  // widget entry then gathers clusters one and three, and the trailing-slash entry gathers cluster
  // two.
  const auto written = run(clusters);
  ASSERT_EQ(written.size(), 2U);
  EXPECT_EQ(written[0].label, "widget");
  EXPECT_EQ(written[0].cluster_count, 2U);
  // f1, f2 and f3 lie 1,000,000 ms apart, in different five-minute buckets, so f1 and f2 from the
  // first cluster and f3 from the third give three sightings.
  EXPECT_EQ(written[0].new_sightings, 3U);
  EXPECT_EQ(written[1].label, "widget");
  // Both directories end in widget, so both entries point at the same project node.
  EXPECT_EQ(written[1].node_id, written[0].node_id);
  EXPECT_EQ(written[1].cluster_count, 1U);
  // f3 again, but under the other directory's key: a sighting of its own.
  EXPECT_EQ(written[1].new_sightings, 1U);

  // Two directories still give one project row, written as personal and not promotable.
  EXPECT_EQ(count("SELECT COUNT(*) FROM nodes WHERE node_type = 'project' AND label = 'widget' "
                  "AND display_label = 'widget' AND ownership = 'personal' AND promotable = 0"),
            1);
  // The key is built from "cluster", the directory text and the frame time with a 300,000 ms
  // bucket; because the directory text is part of it, the trailing-slash form keys f3 separately.
  const auto key = vesk_types::DedupKey::compute("cluster", "/home/ana/widget", kNow - 1'000'000, 300'000);
  // The f1 sighting must carry the ax source kind, the cluster-cooccurrence extractor, confidence
  // 0.7 and exactly that key.
  EXPECT_EQ(count(fmt::format("SELECT COUNT(*) FROM sightings WHERE node_id = {} AND frame_id = {} "
                              "AND observed_at_ms = {} AND source_kind = 'ax' AND extractor = 'cluster-cooccurrence-1' "
                              "AND confidence = 0.7 AND dedup_key = '{}'",
                              written[0].node_id.value, f1.value, kNow - 1'000'000, key.text())),
            1);
}

TEST_F(WriteProjects, FramesOfOneBucketOrListedTwiceGiveOneSightingAndARerunWritesNothing) {
  const NodeId a = agent_node("a.rs", "/w/widget");
  const FrameId f1 = frame(kNow);
  const FrameId f2 = frame(kNow + 60'000);  // the same five minutes
  const FrameId gone = frame(kNow + 600'000);
  // Deleting the frame leaves a cluster that names a frame the store no longer has; the write
  // still succeeds and gives it no sighting.
  sql(fmt::format("DELETE FROM frames WHERE id = {}", gone.value));
  // The parts of a refined cluster carry the same frames.
  const std::vector<Cluster> clusters{{{a}, {f1, f2, gone}, 1}, {{a}, {f1}, 1}};
  // f1 and f2 share one five-minute bucket and f1 repeats in the second cluster, so one sighting
  // results while both clusters are counted.
  const auto first = run(clusters);
  ASSERT_EQ(first.size(), 1U);
  EXPECT_EQ(first[0].new_sightings, 1U);
  EXPECT_EQ(first[0].cluster_count, 2U);

  const std::int64_t before = writes();
  // The rerun finds the existing project node and every dedup key already taken, so it reports
  // zero new sightings with the same cluster count and changes no row.
  const auto again = run(clusters);
  ASSERT_EQ(again.size(), 1U);
  EXPECT_EQ(again[0], (WrittenProject{"widget", first[0].node_id, 0, 2}));
  EXPECT_EQ(writes(), before);
}

TEST_F(WriteProjects, TheRootDirectoryIsSkippedAndTheMostMentionedDirectoryWins) {
  const NodeId root = agent_node("r.rs", "/", 3);
  // "/" gives an empty label, so even three mentions produce no project node.
  EXPECT_TRUE(run({Cluster{{root}, {frame(kNow)}, 1}}).empty());
  EXPECT_EQ(count("SELECT COUNT(*) FROM nodes WHERE node_type = 'project'"), 0);

  const NodeId a = agent_node("a.rs", "/w/minor");
  // Two mentions of /w/major from another agent source outweigh the single /w/minor mention on the
  // same node, so major names the project.
  sight_message(a, message("codex", "/w/major", kNow), kNow);
  sight_message(a, message("codex", "/w/major", kNow), kNow);
  const auto written = run({Cluster{{a}, {frame(kNow)}, 1}});
  ASSERT_EQ(written.size(), 1U);
  EXPECT_EQ(written[0].label, "major");
}

TEST_F(WriteProjects, AClusterOfManyNodesStaysWithinTheStatementLengthLimit) {
  std::vector<NodeId> nodes;
  for (int i = 0; i < 300; ++i) nodes.push_back(node("topic", "t" + std::to_string(i)));
  // Only the last of the 300 nodes is mentioned, so its directory is the cluster's one candidate.
  sight_message(nodes.back(), message("claude-code", "/w/widget", kNow), kNow);
  // Limits every statement on this connection to 1,000 bytes, less than a statement listing all
  // 300 node ids would need; the run succeeds only if no statement the writer sends exceeds the
  // limit.
  sqlite3_limit(vesk_store::testing::connection_of(store()).handle(), SQLITE_LIMIT_SQL_LENGTH, 1000);
  const auto written = run({Cluster{nodes, {frame(kNow)}, 1}});
  ASSERT_EQ(written.size(), 1U);
  EXPECT_EQ(written[0].label, "widget");
}

// The project writer hands its sightings over together; the store commits them a batch at a time.
TEST_F(WriteProjects, SightingsRecordedTogetherAnswerEachAndKeepThoseBeforeAFailure) {
  const NodeId a = node("project", "widget");
  const FrameId f = frame(kNow);
  auto sighting = [&](NodeId n, std::string key) {
    return vesk_types::Sighting{vesk_types::SightingTarget::node(n), vesk_types::SightingAnchor::frame(f), kNow,
                                vesk_types::SourceKind::ax, "test-1", 1.0,
                                vesk_types::DedupKey::from_stored(std::move(key))};
  };
  // More than one commit takes, one refused as a duplicate.
  std::vector<vesk_types::Sighting> batch;
  // 1,100 distinct keys, followed by a repeat of k7 that the store refuses as a duplicate.
  for (int i = 0; i < 1100; ++i) batch.push_back(sighting(a, "k" + std::to_string(i)));
  batch.push_back(sighting(a, "k7"));
  const auto answers = ok(store().record_sightings(batch));
  ASSERT_EQ(answers.size(), 1101U);
  // Answers line up with inputs one for one: the last new sighting has a value, the duplicate has
  // none and adds no row.
  EXPECT_TRUE(answers[1099].has_value());
  EXPECT_FALSE(answers[1100].has_value());
  EXPECT_EQ(count("SELECT COUNT(*) FROM sightings"), 1100);

  // A sighting of a node that does not exist fails; the new one before it stays.
  const std::vector<vesk_types::Sighting> failing{sighting(a, "new"), sighting(NodeId{a.value + 1000}, "x")};
  // The whole call reports failure, yet the count below shows that the sighting ahead of the bad
  // one was committed.
  EXPECT_FALSE(store().record_sightings(failing).has_value());
  EXPECT_EQ(count("SELECT COUNT(*) FROM sightings"), 1101);
}

}  // namespace
}  // namespace vesk_graph::testing
