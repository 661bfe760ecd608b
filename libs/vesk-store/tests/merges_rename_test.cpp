// Renaming a node: outcomes in check order, and what a rename writes.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "relations_fixture.h"
#include "vesk_store/merges/rename_outcome.h"

namespace vesk_store::testing {
namespace {

using knowledge::RenameOutcome;
using NodeRename = RelationsStore;

// A rename stores the trimmed name as display_label and its lower case as label. The old label
// 'auth' is kept as a 'user' alias with no source frame, stamped at 7000, and the full-text index
// then finds the new word.
TEST_F(NodeRename, TheTrimmedNameBecomesDisplayLabelAndItsLowerCaseTheLabel) {
  NodeId n = node("topic", "auth", "auth");
  // The leading two blanks and the trailing one are trimmed, giving display "Auth Service" and
  // label "auth service".
  auto outcome = store().rename_node(n, "  Auth Service ", 7'000);
  ASSERT_TRUE(outcome) << outcome.error().message();
  EXPECT_EQ(*outcome, RenameOutcome::Renamed{});
  EXPECT_EQ(text("SELECT label FROM nodes"), "auth service");
  EXPECT_EQ(text("SELECT display_label FROM nodes"), "Auth Service");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM node_aliases WHERE alias = 'auth' AND alias_kind = 'user' "
                   "AND source_frame_id IS NULL AND created_at_ms = 7000"),
            1);
  // The label search follows the new label.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM nodes_fts WHERE nodes_fts MATCH 'service'"), 1);
}

// Each row gives what is typed, the label expected from it and the display label expected from it.
// The display keeps the typed case and loses only the surrounding blanks.
TEST_F(NodeRename, LowerCasingIsFullUnicodeAndTrimmingTakesUnicodeBlanks) {
  const struct {
    const char* typed;
    const char* label;
    const char* display;
  } cases[] = {
      {"\u00c9COLE", "\u00e9cole", "\u00c9COLE"},
      {"\u3000\u0130stanbul\u00a0", "i\u0307stanbul", "\u0130stanbul"},
      {"\u039f\u0394\u039f\u03a3", "\u03bf\u03b4\u03bf\u03c2", "\u039f\u0394\u039f\u03a3"},  // final sigma
  };
  for (const auto& c : cases) {
    // Starting from "old-" plus the expected label makes every rename a real change, so the
    // outcome cannot be Unchanged.
    NodeId n = node("topic", std::string("old-") + c.label);
    auto outcome = store().rename_node(n, c.typed, kNow);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, RenameOutcome::Renamed{}) << c.typed;
    EXPECT_EQ(text("SELECT label FROM nodes WHERE id = " + std::to_string(n.value)), c.label);
    EXPECT_EQ(text("SELECT display_label FROM nodes WHERE id = " + std::to_string(n.value)), c.display);
  }
}

// Every refusal comes back as a successful result carrying a RenameOutcome, not as an error. Since
// none of them writes, foo keeps "foo/foo" and no alias row appears.
TEST_F(NodeRename, RefusalsNameTheirReasonAndWriteNothing) {
  NodeId foo = node("file", "foo", "foo");
  NodeId other = node("file", "bar.rs");
  NodeId merged = node("file", "old.rs");
  NodeId resolved = node("file", "done.rs");
  NodeId survivor = node("file", "new.rs");
  // A topic node whose label is used only by the cross-type rename at the end.
  node("topic", "topic name");
  retire(merged, survivor);
  // Retired with no survivor. Its label is refused as retired, just like the merged node's label.
  retire(resolved, std::nullopt);

  const struct {
    NodeId target;
    const char* name;
    RenameOutcome expected;
  } cases[] = {
      {foo, " \t\u00a0 ", RenameOutcome::EmptyName{}},
      {foo, "", RenameOutcome::EmptyName{}},
      {merged, "fresh.rs", RenameOutcome::Gone{}},
      {NodeId{999'999}, "fresh.rs", RenameOutcome::Gone{}},
      {merged, "  ", RenameOutcome::EmptyName{}},  // the name is checked first
      {foo, "Foo", RenameOutcome::Unchanged{}},
      {foo, "foo ", RenameOutcome::Unchanged{}},
      {foo, "BAR.rs", RenameOutcome::Taken{other}},
      {foo, "old.rs", RenameOutcome::NameRetired{}},
      {foo, "done.rs", RenameOutcome::NameRetired{}},
  };
  // The order of cases pins the order of checks. A blank name gives EmptyName even for the merged
  // node. "Foo" and "foo " lower-case and trim to foo's own label, giving Unchanged. "BAR.rs"
  // matches other's label once lower-cased, giving Taken.
  for (const auto& c : cases) {
    auto outcome = store().rename_node(c.target, c.name, kNow);
    ASSERT_TRUE(outcome) << outcome.error().message();
    EXPECT_EQ(*outcome, c.expected) << "'" << c.name << "'";
  }
  EXPECT_EQ(text("SELECT label || '/' || display_label FROM nodes WHERE id = " + std::to_string(foo.value)),
            "foo/foo");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM node_aliases"), 0);

  // A label held by a node of another type does not count.
  auto across = store().rename_node(foo, "Topic Name", kNow);
  // "topic name" belongs to a topic while foo is a file, so the label counts as free and the
  // rename goes through.
  ASSERT_TRUE(across);
  EXPECT_EQ(*across, RenameOutcome::Renamed{});
}

// A rename leaves an existing alias equal to the old label as it is, rather than adding a 'user'
// alias over it.
TEST_F(NodeRename, AnAliasOfTheOldLabelThatExistsIsKept) {
  NodeId n = node("person", "ana", "Ana");
  ASSERT_TRUE(db().execute(
      "INSERT INTO node_aliases (node_id, alias, alias_kind, created_at_ms) VALUES (?1, 'ana', 'embedding', 3)",
      n.value));
  auto outcome = store().rename_node(n, "Ana Nunes", kNow);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(*outcome, RenameOutcome::Renamed{});
  // text() reads a single value here, and "embedding3" shows the kind and created_at_ms of the
  // original row unchanged.
  EXPECT_EQ(text("SELECT alias_kind || created_at_ms FROM node_aliases"), "embedding3");
}

}  // namespace
}  // namespace vesk_store::testing
