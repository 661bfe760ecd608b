// Project clustering on the loop: the clustering runs off the loop, the project is written and
// reported when it comes back, and a second run writes no second project.
#include <gtest/gtest.h>

#include <fstream>

#include "passes_fixture.h"
#include "vesk_store/knowledge/node.h"
#include "vesk_store/testing.h"
#include "vesk_types/sighting.h"

namespace vesk_daemon::testing {
namespace {

class ProjectsPassTest : public PassesTest {
 protected:
  // Issue nodes are upserted directly, without a sighting. Their sightings come from sight().
  vesk_types::NodeId issue(std::string label) {
    vesk_store::knowledge::NewNode node_row;
    node_row.node_type = "issue";
    node_row.label = std::move(label);
    auto node = store().upsert_node(node_row, 1);
    EXPECT_TRUE(node);
    return *node;
  }

  void sight(vesk_types::NodeId node, vesk_types::FrameId on, std::int64_t at_ms) {
    // The dedup key is node:frame, so sighting the same node on the same frame twice would be a
    // duplicate.
    auto recorded = store().record_sighting(vesk_types::Sighting{
        .target = vesk_types::SightingTarget::node(node),
        .anchor = vesk_types::SightingAnchor::frame(on),
        .observed_at_ms = at_ms,
        .source_kind = vesk_types::SourceKind::ocr,
        .extractor = "test",
        .confidence = 0.9,
        .dedup_key = vesk_types::DedupKey::from_stored(std::to_string(node.value) + ":" + std::to_string(on.value))});
    ASSERT_TRUE(recorded);
  }

  // Two work sessions an hour apart, both nodes seen in each.
  void two_sessions(vesk_types::NodeId a, vesk_types::NodeId b) {
    // The first frame is an hour back. Six text-less periodic frames follow a minute apart, and
    // the second frame comes 420'000 ms after the first. Every sighting is stamped with the second
    // frame's time.
    const std::int64_t start = now() - 3'600'000;
    std::int64_t at = start;
    const auto first = frame(at, {"work"});
    for (int i = 0; i < 6; ++i) frame(at += 60'000, {}, "com.editor", vesk_types::TriggerKind::periodic_floor);
    const auto second = frame(at += 60'000, {"work"});
    for (const auto on : {first, second}) {
      sight(a, on, at);
      sight(b, on, at);
    }
  }

  std::int64_t count(const std::string& sql) {
    return vesk_store::testing::connection_of(store()).one<std::int64_t>(sql).value().value_or(-1);
  }
};

TEST_F(ProjectsPassTest, TheHourlyClusteringWritesAProjectOnceAndReportsIt) {
  // One agent-history line under the temporary HOME names ACME-1 and ACME-2 with working folder
  // /work/acme, which the hourly backfill reads.
  const auto path = std::filesystem::path(std::getenv("HOME")) / ".claude/projects/acme/s1.jsonl";
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path) << nlohmann::json{{"type", "user"},
                                        {"timestamp", "2025-03-04T05:06:07.000Z"},
                                        {"cwd", "/work/acme"},
                                        {"message", {{"role", "user"}, {"content", "ACME-1 and ACME-2"}}}}
                             .dump()
                      << '\n';
  two_sessions(issue("acme-1"), issue("acme-2"));

  std::vector<std::string> seen;
  const auto lines = lines_of([&] {
    // The loop is turned until more than 20 fake seconds have passed and the clustering has
    // finished. One more turn then collects and reports it.
    ASSERT_TRUE(turn_until([&] { return clock_.elapsed_s() > 20 && !steps().projects.running(); }));
    daemon_->turn();
  });
  EXPECT_NE(std::ranges::find(lines, "[veskd] backfill: 2 new sighting(s) from agent history"), lines.end());
  EXPECT_NE(std::ranges::find(lines, "[veskd] 1 project(s), 2 new sighting(s) \u2014 names are in `veskd doctor`"),
            lines.end());
  // Exactly one project, labelled "acme", was written.
  EXPECT_EQ(count("SELECT COUNT(*) FROM nodes WHERE node_type = 'project' AND label = 'acme'"), 1);

  // A second clustering is started and its result polled until it arrives. It finds no new
  // sightings and adds no second project.
  ASSERT_TRUE(steps().write_projects(*daemon_));
  std::optional<Result<ProjectsWritten>> again;
  ASSERT_TRUE(vesk_testing::wait_until([&] { return (again = steps().collect_projects(*daemon_)).has_value(); }));
  ASSERT_TRUE(*again);
  EXPECT_EQ((*again)->new_sightings, 0u);
  EXPECT_EQ(count("SELECT COUNT(*) FROM nodes WHERE node_type = 'project'"), 1);
}

}  // namespace
}  // namespace vesk_daemon::testing
