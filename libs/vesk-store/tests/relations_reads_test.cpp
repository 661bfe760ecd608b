// Reading relations: an entity's relations resolved through merges, their total, the frames
// behind one relation, and the types of live nodes; the recursive reads build no temporary index.

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "../src/relations/relation_queries.h"
#include "relations_fixture.h"
#include "vesk_store/relations/related_edge.h"
#include "vesk_store/relations/relation_evidence.h"

namespace vesk_store::testing {
namespace {

using knowledge::RelatedEdge;
using RelationReads = RelationsStore;

const RelatedEdge* find_edge(const std::vector<RelatedEdge>& edges, std::int64_t id) {
  auto it = std::find_if(edges.begin(), edges.end(), [id](const RelatedEdge& e) { return e.edge_id == id; });
  return it == edges.end() ? nullptr : &*it;
}

TEST_F(RelationReads, ARelationCarriesItsOtherEndAndItsEvidence) {
  NodeId file = node("file", "main.rs");
  NodeId repo = node("repository", "vesk", "Vesk");
  FrameId f1 = frame(1'000);
  FrameId f2 = frame(2'000);
  const std::int64_t id = edge(file, repo, "part_of", "{\"said\":\"lives in\"}");
  sight_edge(id, f1, 1'000, "relate-2");
  sight_edge(id, f2, 2'000, "ax-structured-1");
  sight_node(repo, f1);

  auto edges = store().relations_for(file);
  ASSERT_TRUE(edges) << edges.error().message();
  ASSERT_EQ(edges->size(), 1u);
  EXPECT_EQ((*edges)[0], (RelatedEdge{.edge_id = id,
                                      .other_id = repo,
                                      .other_label = "Vesk",
                                      .phrase = "part of",
                                      .outgoing = true,
                                      .sightings = 2,
                                      .last_seen_ms = 2'000,
                                      .other_kind = "repository",
                                      .other_sources = 1,
                                      .extractor = "ax-structured-1",
                                      .metadata = "{\"said\":\"lives in\"}"}));

  // Seen from the other end: incoming, labelled by the label when there is no display label.
  auto back = store().relations_for(repo);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->size(), 1u);
  EXPECT_FALSE((*back)[0].outgoing);
  EXPECT_EQ((*back)[0].other_label, "main.rs");
  EXPECT_EQ((*back)[0].other_sources, 0);
}

TEST_F(RelationReads, AnEdgeWithoutSightingsHasNoTimeAndNoExtractor) {
  NodeId a = node("task", "ship");
  NodeId b = node("person", "ana");
  edge(a, b, "depends_on_review_by");
  auto edges = store().relations_for(a);
  ASSERT_TRUE(edges);
  ASSERT_EQ(edges->size(), 1u);
  EXPECT_EQ((*edges)[0].phrase, "depends on review by");
  EXPECT_EQ((*edges)[0].sightings, 0);
  EXPECT_EQ((*edges)[0].last_seen_ms, 0);
  EXPECT_EQ((*edges)[0].extractor, std::nullopt);
  EXPECT_EQ((*edges)[0].metadata, std::nullopt);
}

// After A is merged into B, B's page shows A's relations; an edge between A and B is no relation.
TEST_F(RelationReads, AMergedEntityGathersTheRelationsOfItsKin) {
  NodeId a = node("topic", "auth");
  NodeId b = node("topic", "authentication");
  NodeId c = node("person", "ana");
  NodeId d = node("file", "login.rs");
  const std::int64_t a_to_d = edge(a, d, "depends_on");
  const std::int64_t c_to_a = edge(c, a, "owns");
  const std::int64_t b_to_d = edge(b, d, "mentions");
  edge(a, b, "same_as");
  edge(b, a, "see_also");
  retire(a, b);

  auto edges = store().relations_for(b);
  ASSERT_TRUE(edges) << edges.error().message();
  ASSERT_EQ(edges->size(), 3u);
  const RelatedEdge* ad = find_edge(*edges, a_to_d);
  const RelatedEdge* ca = find_edge(*edges, c_to_a);
  ASSERT_TRUE(ad && ca && find_edge(*edges, b_to_d));
  EXPECT_TRUE(ad->outgoing);
  EXPECT_EQ(ad->other_id, d);
  EXPECT_FALSE(ca->outgoing);
  EXPECT_EQ(ca->other_id, c);

  // The total follows the same rules, so it agrees with the list after the merge.
  auto hood = store().neighbourhood(b);
  ASSERT_TRUE(hood) << hood.error().message();
  EXPECT_EQ(hood->first, *edges);
  EXPECT_EQ(hood->second, 3u);

  // Seen from D, both edges of the merged pair lead to B.
  auto from_d = store().relations_for(d);
  ASSERT_TRUE(from_d);
  ASSERT_EQ(from_d->size(), 2u);
  for (const auto& e : *from_d) EXPECT_EQ(e.other_id, b);
}

TEST_F(RelationReads, ANeighbourIsShownAsTheLiveNodeItWasMergedInto) {
  NodeId me = node("task", "release");
  NodeId old_name = node("person", "a. nunes");
  NodeId d = node("person", "ana nunes", "Ana Nunes");
  NodeId chain = node("person", "ana n");
  FrameId f = frame(1'000);
  sight_node(old_name, f);
  sight_node(old_name, f);
  sight_node(d, f);
  sight_node(chain, f);
  edge(me, old_name, "assigned_to");
  retire(chain, old_name);  // a chain: chain -> old_name -> d
  retire(old_name, d);

  auto edges = store().relations_for(me);
  ASSERT_TRUE(edges);
  ASSERT_EQ(edges->size(), 1u);
  EXPECT_EQ((*edges)[0].other_id, d);
  EXPECT_EQ((*edges)[0].other_label, "Ana Nunes");
  EXPECT_EQ((*edges)[0].other_kind, "person");
  EXPECT_EQ((*edges)[0].other_sources, 4);
}

TEST_F(RelationReads, NeighboursWithoutALiveRootAreNotShown) {
  NodeId me = node("task", "release");
  NodeId resolved = node("task", "write notes");
  NodeId orphan = node("person", "bo");
  NodeId gone = node("person", "bob");
  NodeId cycle_a = node("topic", "x");
  NodeId cycle_b = node("topic", "y");
  NodeId live = node("person", "cy");
  edge(me, resolved, "blocked_by");
  edge(orphan, me, "owns");
  edge(me, cycle_a, "about");
  edge(me, live, "assigned_to");
  retire(resolved, std::nullopt);     // resolved, not merged
  retire(orphan, gone);               // merged into a node that was later deleted
  exec("DELETE FROM nodes WHERE label = 'bob'");
  retire(cycle_a, cycle_b);           // a cycle no merge can make, but a damaged store might hold
  retire(cycle_b, cycle_a);

  auto hood = store().neighbourhood(me);
  ASSERT_TRUE(hood) << hood.error().message();
  ASSERT_EQ(hood->first.size(), 1u);
  EXPECT_EQ(hood->first[0].other_id, live);
  EXPECT_EQ(hood->second, 1u);
}

// A graph with every road the walks take: kin two merges deep, asked for from the survivor and
// from a node merged away, edges in both directions, an edge inside the kin, a neighbour three
// merges below its root, a neighbour in a merge cycle and one whose chain runs into it.
class RelationWalks : public RelationReads {
 protected:
  void SetUp() override {
    RelationReads::SetUp();
    if (HasFatalFailure()) return;
    me = node("task", "release");
    k1 = node("task", "release v1");
    k2 = node("task", "rel");
    ana = node("person", "ana", "Ana");
    x1 = node("person", "b.");
    x2 = node("person", "bo l");
    bo = node("person", "bo", "Bo");
    c1 = node("topic", "c1");
    c2 = node("topic", "c2");
    y = node("topic", "y");
    retire(k1, me);
    retire(k2, k1);
    retire(x1, x2);
    retire(x2, bo);
    retire(c1, c2);
    retire(c2, c1);
    retire(y, c1);

    const FrameId f = frame(1'000);
    for (NodeId n : {x1, x1, x2, bo, ana}) sight_node(n, f);
    to_ana = edge(me, ana, "assigned_to");
    from_ana = edge(ana, k2, "reviews");
    to_bo = edge(k1, x1, "owned_by");
    inside = edge(k1, k2, "same_as");
    into_kin = edge(me, k2, "supersedes");
    about = edge(c1, me, "about");
    mentions = edge(me, y, "mentions");
    // Evidence orders the list: to_bo 3 sightings, from_ana 2, to_ana 1, the kin edges none.
    for (int i = 0; i < 3; ++i) sight_edge(to_bo, f, 100 + i);
    for (int i = 0; i < 2; ++i) sight_edge(from_ana, f, 200 + i);
    sight_edge(to_ana, f, 300);
  }

  struct Row {
    std::int64_t edge_id;
    NodeId other_id;
    bool outgoing;
    std::int64_t sightings;
    std::int64_t other_sources;
    bool operator==(const Row&) const = default;
  };
  static std::vector<Row> rows(const std::vector<RelatedEdge>& edges) {
    std::vector<Row> out;
    for (const auto& e : edges) out.push_back({e.edge_id, e.other_id, e.outgoing, e.sightings, e.other_sources});
    return out;
  }

  NodeId me, k1, k2, ana, x1, x2, bo, c1, c2, y;
  std::int64_t to_ana = 0, from_ana = 0, to_bo = 0, inside = 0, into_kin = 0, about = 0, mentions = 0;
};

TEST_F(RelationWalks, TheSurvivorAndAMergedAwayNodeSeeTheirOwnRelationsOnce) {
  auto from_me = store().neighbourhood(me);
  ASSERT_TRUE(from_me) << from_me.error().message();
  EXPECT_EQ(rows(from_me->first), (std::vector<Row>{{to_bo, bo, true, 3, 4},
                                                    {from_ana, ana, false, 2, 1},
                                                    {to_ana, ana, true, 1, 1}}));
  EXPECT_EQ(from_me->second, 3u);

  // From k1 its kin is k1 and k2: the survivor is a neighbour now, and the edge between the two
  // kin nodes leads to it once, from its source.
  auto from_k1 = store().neighbourhood(k1);
  ASSERT_TRUE(from_k1) << from_k1.error().message();
  EXPECT_EQ(rows(from_k1->first), (std::vector<Row>{{to_bo, bo, true, 3, 4},
                                                    {from_ana, ana, false, 2, 1},
                                                    {inside, me, true, 0, 0},
                                                    {into_kin, me, false, 0, 0}}));
  EXPECT_EQ(from_k1->second, 4u);

  // Asked for from inside the merge cycle, the kin walk still ends: the cycle and what runs into
  // it are the kin, and their edges lead to the live entity.
  auto from_cycle = store().neighbourhood(c1);
  ASSERT_TRUE(from_cycle) << from_cycle.error().message();
  EXPECT_EQ(rows(from_cycle->first), (std::vector<Row>{{about, me, true, 0, 0}, {mentions, me, false, 0, 0}}));
}

// What SQLite plans for the two walks, and what it did when they ran over the graph: a temporary
// index would be built (and logged) on every request.
TEST_F(RelationWalks, TheWalksBuildNoTemporaryIndex) {
  struct Case {
    std::string_view sql;
    std::vector<std::int64_t> arguments;
  };
  const std::vector<Case> cases = {
      {detail::kRelationsQuery, {me.value, k1.value, ana.value, bo.value, c1.value, y.value}},
      {detail::kRelationEndsQuery, {to_ana, from_ana, to_bo, inside, into_kin, about, 987'654}},
  };
  for (const auto& c : cases) {
    auto plan = db().prepare(fmt::format("EXPLAIN QUERY PLAN {}", c.sql));
    ASSERT_TRUE(plan) << plan.error().message;
    ASSERT_TRUE(plan->each([&](const vesk_sqlite::Statement& step) {
      EXPECT_EQ(step.column_text(3).find("AUTOMATIC"), std::string::npos) << step.column_text(3) << "\nin:" << c.sql;
    }));

    auto stmt = db().prepare(c.sql);
    ASSERT_TRUE(stmt) << stmt.error().message;
    for (std::int64_t argument : c.arguments) {
      ASSERT_TRUE(c.sql == detail::kRelationsQuery ? stmt->bind_all(argument, std::int64_t{40})
                                                   : stmt->bind_all(argument));
      ASSERT_TRUE(stmt->each([](const vesk_sqlite::Statement&) {}));
    }
    EXPECT_EQ(sqlite3_stmt_status(stmt->handle(), SQLITE_STMTSTATUS_AUTOINDEX, 0), 0) << c.sql;
  }
}

TEST_F(RelationReads, FortyBestEvidencedRelationsAndTheTotalOfAll) {
  NodeId me = node("repository", "vesk");
  std::vector<FrameId> frames;
  for (int i = 0; i < 5; ++i) frames.push_back(frame(1'000 * (i + 1)));
  // Edge i has i % 5 sightings, the last at a time that grows with i.
  for (int i = 0; i < 45; ++i) {
    NodeId other = node("file", "f" + std::to_string(i));
    const std::int64_t id = i % 2 == 0 ? edge(me, other, "contains") : edge(other, me, "part_of");
    for (int s = 0; s < i % 5; ++s) sight_edge(id, frames[static_cast<std::size_t>(s)], 10 * i + s);
  }

  auto hood = store().neighbourhood(me);
  ASSERT_TRUE(hood) << hood.error().message();
  ASSERT_EQ(hood->first.size(), knowledge::MAX_RELATIONS);
  EXPECT_EQ(hood->second, 45u);
  EXPECT_EQ(hood->first[0].sightings, 4);
  EXPECT_EQ(hood->first[0].last_seen_ms, 10 * 44 + 3);
  for (std::size_t i = 1; i < hood->first.size(); ++i) {
    const auto& before = hood->first[i - 1];
    const auto& after = hood->first[i];
    EXPECT_TRUE(before.sightings > after.sightings ||
                (before.sightings == after.sightings && before.last_seen_ms >= after.last_seen_ms))
        << "row " << i;
  }
  // The five left out are edges without sightings.
  EXPECT_EQ(hood->first.back().sightings, 0);
  auto list = store().relations_for(me);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->size(), knowledge::MAX_RELATIONS);
}

TEST_F(RelationReads, EvidenceListsEachFrameOnceAscendingAndOnlyOfThisEdge) {
  NodeId a = node("file", "a.rs");
  NodeId b = node("repository", "vesk");
  FrameId f1 = frame(1'000);
  FrameId f2 = frame(2'000);
  FrameId f3 = frame(3'000);
  const std::int64_t id = edge(a, b, "part_of", "m");
  const std::int64_t other = edge(b, a, "contains");
  sight_edge(id, f3, 3'000);
  sight_edge(id, f1, 1'000);
  sight_edge(id, f3, 3'100);
  sight_edge(other, f2, 2'000);
  const std::int64_t msg = message();
  ASSERT_TRUE(db().execute(
      "INSERT INTO sightings (edge_id, session_message_id, observed_at_ms, source_kind, extractor, dedup_key) "
      "VALUES (?1, ?2, 0, 'agent_session', 'x', 'k')",
      id, msg));

  auto evidence = store().relation_evidence(id);
  ASSERT_TRUE(evidence) << evidence.error().message();
  ASSERT_TRUE(*evidence);
  EXPECT_EQ(**evidence, (knowledge::RelationEvidence{a, b, "part_of", "m", {f1, f3}}));
}

TEST_F(RelationReads, EvidenceResolvesBothEndsToLiveNodes) {
  NodeId a = node("topic", "auth");
  NodeId b = node("topic", "authentication");
  NodeId c = node("person", "ana");
  NodeId resolved = node("task", "done thing");
  const std::int64_t c_to_a = edge(c, a, "owns");
  const std::int64_t a_to_b = edge(a, b, "same_as");
  const std::int64_t to_resolved = edge(c, resolved, "did");
  retire(a, b);
  retire(resolved, std::nullopt);

  auto ca = store().relation_evidence(c_to_a);
  ASSERT_TRUE(ca && *ca);
  EXPECT_EQ((*ca)->src_id, c);
  EXPECT_EQ((*ca)->dst_id, b);
  EXPECT_TRUE((*ca)->frames.empty());

  const std::int64_t nothing_cases[] = {a_to_b, to_resolved, 987'654};
  for (std::int64_t id : nothing_cases) {
    auto none = store().relation_evidence(id);
    ASSERT_TRUE(none) << none.error().message();
    EXPECT_FALSE(*none) << "edge " << id;
  }
}

TEST_F(RelationReads, NodeTypesOfLiveNodesOnly) {
  NodeId a = node("file", "a.rs");
  NodeId b = node("person", "ana");
  NodeId c = node("person", "ann");
  retire(c, b);
  auto types = store().node_types();
  ASSERT_TRUE(types);
  EXPECT_EQ(*types, (std::unordered_map<NodeId, std::string>{{a, "file"}, {b, "person"}}));
}

}  // namespace
}  // namespace vesk_store::testing
