// Resolving and reopening open items, and the event trail of each change.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "open_items_fixture.h"

namespace vesk_store::items_testing {
namespace {

// These helpers wrap set_open_item_lifecycle, which answers true only when it changed the item.
// They also read back the item's event trail and retired_at_ms.
class OpenItemLifecycle : public ItemsStore {
 protected:
  // Records a test failure on error. Both an error and an unchanged item return false. The frame
  // defaults to 1.
  static bool set(NodeId n, std::string_view state, std::int64_t at, FrameId frame = FrameId{1}) {
    auto r = store().set_open_item_lifecycle(n, state, frame, at);
    EXPECT_TRUE(r) << message_of(r);
    return r && *r;
  }
  // The node's events, oldest first, as "state@time/frame".
  static std::string events(NodeId n) {
    // coalesce prints a NULL source frame as '-'.
    return text(fmt::format("SELECT group_concat(state || '@' || changed_at_ms || '/' || "
                            "coalesce(source_frame_id, '-'), ' ') FROM "
                            "(SELECT * FROM node_lifecycle_events WHERE node_id = {} ORDER BY id)",
                            n.value));
  }
  // The fixture's scalar reads a NULL retired_at_ms as -1, as the reopening check shows.
  static std::int64_t retired_at(NodeId n) {
    return scalar(fmt::format("SELECT retired_at_ms FROM nodes WHERE id = {}", n.value));
  }
};

// Resolving sets retired_at_ms without a merge target and logs one event. Repeating the current
// state changes nothing, keeps time 5000 and logs nothing. Reopening clears retired_at_ms, and the
// item can then be resolved again.
TEST_F(OpenItemLifecycle, ResolveRetiresOnceAndReopenRevivesOnce) {
  const auto task = node("task", "ship it");
  EXPECT_TRUE(set(task, "resolved", 5000, FrameId{2}));
  EXPECT_EQ(retired_at(task), 5000);
  EXPECT_EQ(scalar(fmt::format("SELECT retired_into_id IS NULL FROM nodes WHERE id = {}", task.value)), 1);
  EXPECT_EQ(events(task), "resolved@5000/2");

  EXPECT_FALSE(set(task, "resolved", 6000));
  EXPECT_EQ(retired_at(task), 5000);
  EXPECT_EQ(events(task), "resolved@5000/2");

  EXPECT_TRUE(set(task, "reopened", 7000, FrameId{3}));
  EXPECT_EQ(retired_at(task), -1);  // NULL: live again
  EXPECT_FALSE(set(task, "reopened", 8000));
  EXPECT_EQ(events(task), "resolved@5000/2 reopened@7000/3");

  EXPECT_TRUE(set(task, "resolved", 9000));
  EXPECT_EQ(events(task), "resolved@5000/2 reopened@7000/3 resolved@9000/1");
}

// Each case clears nodes and events, makes an item and a survivor of the given type, and prepares
// the item. It then checks the changed flag, that one event is added exactly when something
// changed, and whether the item is live afterwards.
TEST_F(OpenItemLifecycle, TransitionsFromEveryStartingState) {
  struct Case {
    const char* name;
    const char* type;
    // Prepares the item; may use the survivor node.
    void (*prepare)(NodeId item, NodeId survivor);
    const char* state;
    bool changed;
    bool live_after;
  };
  // Prepares an item resolved at 100 through the call under test, failing the case if that call
  // does not change it.
  const auto resolved = [](NodeId item, NodeId) {
    ASSERT_TRUE(store().set_open_item_lifecycle(item, "resolved", FrameId{1}, 100).value_or(false));
  };
  const Case cases[] = {
      {"live task resolved", "task", [](NodeId, NodeId) {}, "resolved", true, false},
      {"live question resolved", "open_question", [](NodeId, NodeId) {}, "resolved", true, false},
      {"live reopened", "task", [](NodeId, NodeId) {}, "reopened", false, true},
      {"resolved reopened", "open_question", resolved, "reopened", true, true},
      {"resolved resolved", "task", resolved, "resolved", false, false},
      {"merged reopened", "task", [](NodeId item, NodeId survivor) { retire(item, survivor); }, "reopened", false,
       false},
      {"merged resolved", "task", [](NodeId item, NodeId survivor) { retire(item, survivor); }, "resolved", false,
       false},
      {"retired without events reopened", "task", [](NodeId item, NodeId) { retire(item); }, "reopened", false,
       false},
      {"resolved then merge pointer cleared by survivor deletion", "task",
       [](NodeId item, NodeId survivor) {
         // The item's only event says reopened. Once retired into the survivor and the survivor is
         // deleted, it has no resolved event for a reopening to undo, so reopening must refuse it.
         exec(fmt::format("INSERT INTO node_lifecycle_events (node_id, state, changed_at_ms) "
                         "VALUES ({}, 'reopened', 50)",
                         item.value));
         retire(item, survivor);
         exec(fmt::format("DELETE FROM nodes WHERE id = {}", survivor.value));
       },
       "reopened", false, false},
      {"decision never resolved", "decision", [](NodeId, NodeId) {}, "resolved", false, true},
      {"unknown state", "task", [](NodeId, NodeId) {}, "done", false, true},
      {"state compared exactly", "task", [](NodeId, NodeId) {}, "Resolved", false, true},
  };
  // The cases show the rules: only exact lowercase "resolved" and "reopened" are states. Merged
  // items are neither resolved nor reopened, items retired without a resolved event are not
  // reopened, and decisions are never resolved.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    exec("DELETE FROM node_lifecycle_events; DELETE FROM nodes;");
    const auto item = node(c.type, "item");
    const auto survivor = node(c.type, "survivor");
    c.prepare(item, survivor);
    const auto before = scalar("SELECT COUNT(*) FROM node_lifecycle_events");
    auto r = store().set_open_item_lifecycle(item, c.state, FrameId{2}, 1000);
    ASSERT_TRUE(r) << message_of(r);
    EXPECT_EQ(*r, c.changed);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM node_lifecycle_events"), before + (c.changed ? 1 : 0));
    EXPECT_EQ(scalar(fmt::format("SELECT retired_at_ms IS NULL FROM nodes WHERE id = {}", item.value)),
              c.live_after ? 1 : 0);
  }
}

// An unknown node answers false rather than an error, and no transaction is left open.
TEST_F(OpenItemLifecycle, MissingNodeAnswersFalse) {
  auto r = store().set_open_item_lifecycle(NodeId{12345}, "resolved", FrameId{1}, 1000);
  ASSERT_TRUE(r) << message_of(r);
  EXPECT_FALSE(*r);
  EXPECT_TRUE(db().autocommit());
}

TEST_F(OpenItemLifecycle, UnknownStateOpensNoTransaction) {
  const auto task = node("task", "ship it");
  // Inside a caller's transaction a second BEGIN would fail; an unknown state must not get there.
  exec("BEGIN");
  // The state is checked before any transaction begins, so false comes back even inside the
  // caller's BEGIN.
  auto r = store().set_open_item_lifecycle(task, "closed", FrameId{1}, 1000);
  exec("ROLLBACK");
  ASSERT_TRUE(r) << message_of(r);
  EXPECT_FALSE(*r);
}

// The retirement and its event are written together. When the event's insert fails, the call
// returns an Sqlite error, the node stays live, no event remains, and autocommit is back on.
TEST_F(OpenItemLifecycle, FailedEventRollsBackTheRetirement) {
  const auto task = node("task", "ship it");
  // A frame that does not exist fails the event's foreign key.
  auto r = store().set_open_item_lifecycle(task, "resolved", FrameId{999}, 1000);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is<error::Sqlite>());
  EXPECT_EQ(retired_at(task), -1);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM node_lifecycle_events"), 0);
  EXPECT_TRUE(db().autocommit());
}

}  // namespace
}  // namespace vesk_store::items_testing
