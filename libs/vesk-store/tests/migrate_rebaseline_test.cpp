// rebaseline and schema_objects.
#include <gtest/gtest.h>

#include <variant>

#include "schema_fixture.h"
#include "vesk_store/migrate.h"

namespace vesk_store::testing {
namespace {

// schema_objects must list exactly the sqlite_master objects that have SQL text, in sorted order.
// Each entry is the object's name, a \x01 separator, then its CREATE text, so the entry count
// equals that sqlite_master count.
TEST(SchemaObjects, AreSortedNamedAndNormalized) {
  Connection conn = migrated_memory();
  auto objects = migrate::schema_objects(conn);
  ASSERT_TRUE(objects.has_value());
  EXPECT_TRUE(std::is_sorted(objects->begin(), objects->end()));
  EXPECT_EQ(static_cast<std::int64_t>(objects->size()),
            scalar(conn, "SELECT count(*) FROM sqlite_master WHERE sql IS NOT NULL"));
  // Finds an entry by the part before its first \x01. An empty string means no entry has that
  // name, and the last two checks rely on that.
  auto find = [&](std::string_view name) -> std::string {
    for (const auto& entry : *objects) {
      if (entry.substr(0, entry.find('\x01')) == name) return entry;
    }
    return {};
  };
  // The expected CREATE text is one line with single spaces and no trailing semicolon, and the
  // entry must match it exactly.
  EXPECT_EQ(find("idx_nodes_retired_into"),
            "idx_nodes_retired_into\x01"
            "CREATE INDEX idx_nodes_retired_into ON nodes (retired_into_id) WHERE retired_into_id IS NOT NULL");
  // sqlite_sequence counts as an object because it has SQL text; its expected text is the form
  // SQLite writes for it.
  EXPECT_EQ(find("sqlite_sequence"), "sqlite_sequence\x01" "CREATE TABLE sqlite_sequence(name,seq)");
  EXPECT_FALSE(find("text_blob_fts_data").empty());       // shadow tables are in
  EXPECT_TRUE(find("sqlite_autoindex_displays_1").empty());  // automatic indexes are not
}

// On a store the ladder built, rebaseline finds no divergence. Both the previous and the recorded
// digest then equal ladder_digest, read before the call.
TEST(Rebaseline, StoreBuiltByTheLadderIsRebaselined) {
  Connection conn = migrated_memory();
  const std::string digest = migrate::ladder_digest();
  auto outcome = migrate::rebaseline(conn);
  ASSERT_TRUE(outcome.has_value()) << outcome.error().message();
  ASSERT_TRUE(std::holds_alternative<migrate::Rebaselined>(*outcome));
  EXPECT_EQ(std::get<migrate::Rebaselined>(*outcome).previous, digest);
  EXPECT_EQ(std::get<migrate::Rebaselined>(*outcome).recorded, digest);
}

// Deleting the ladder_digest row makes migrate fail. rebaseline then reports "none" as the
// previous digest, records the current ladder_digest, and migrate succeeds again.
TEST(Rebaseline, RecordsTheDigestSoTheStoreOpensAgain) {
  Connection conn = migrated_memory();
  exec_ok(conn, "DELETE FROM schema_meta WHERE key = 'ladder_digest'");
  // The store without a recorded digest is refused, which is the state rebaseline has to recover
  // from.
  ASSERT_FALSE(migrate::migrate(conn, 1).has_value());

  auto outcome = migrate::rebaseline(conn);
  ASSERT_TRUE(outcome.has_value());
  ASSERT_TRUE(std::holds_alternative<migrate::Rebaselined>(*outcome));
  EXPECT_EQ(std::get<migrate::Rebaselined>(*outcome).previous, "none");
  EXPECT_EQ(std::get<migrate::Rebaselined>(*outcome).recorded, migrate::ladder_digest());
  EXPECT_TRUE(migrate::migrate(conn, 1).has_value());
}

// rebaseline records only the digest, so a user_version set to an arbitrary 3 is still 3
// afterwards.
TEST(Rebaseline, LeavesUserVersionAlone) {
  Connection conn = migrated_memory();
  exec_ok(conn, "PRAGMA user_version = 3");
  ASSERT_TRUE(migrate::rebaseline(conn).has_value());
  EXPECT_EQ(*migrate::user_version(conn), 3u);
}

// Each case takes a freshly migrated store, sets its digest to 'stale', applies one schema change,
// and expects Diverged with exactly the listed lines. Reading 'stale' back afterwards shows
// nothing was written.
TEST(Rebaseline, DivergedSchemasGiveTheirDifferencesAndWriteNothing) {
  struct Case {
    std::string_view name;
    std::string_view change;
    std::vector<std::string> lines;
  };
  // In these cases every "missing or altered" line comes before the "unexpected" lines. An altered
  // object appears in both groups, because its expected text is missing and its new text is
  // unexpected.
  const Case cases[] = {
      {"missing index", "DROP INDEX idx_nodes_retired_into", {"missing or altered: idx_nodes_retired_into"}},
      {"extra index", "CREATE INDEX idx_extra ON config (updated_at_ms)", {"unexpected: idx_extra"}},
      {"altered index",
       "DROP INDEX idx_edges_src; CREATE INDEX idx_edges_src ON edges (src_node_id, relation)",
       {"missing or altered: idx_edges_src", "unexpected: idx_edges_src"}},
      {"missing and extra",
       "DROP TRIGGER text_blob_is_immutable; CREATE TABLE a_table (x INTEGER) STRICT; "
       "CREATE VIEW z_view AS SELECT 1",
       {"missing or altered: text_blob_is_immutable", "unexpected: a_table", "unexpected: z_view"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    Connection conn = migrated_memory();
    // A digest value no rebaseline would write lets the last check detect any write.
    exec_ok(conn, "UPDATE schema_meta SET value = 'stale' WHERE key = 'ladder_digest'");
    exec_ok(conn, c.change);
    auto outcome = migrate::rebaseline(conn);
    ASSERT_TRUE(outcome.has_value());
    ASSERT_TRUE(std::holds_alternative<migrate::Diverged>(*outcome));
    EXPECT_EQ(std::get<migrate::Diverged>(*outcome).lines, c.lines);
    EXPECT_EQ(text(conn, "SELECT value FROM schema_meta WHERE key = 'ladder_digest'"), "stale");
  }
}

// idx_edges_src is recreated with extra spaces, a line comment, a newline, a tab and a trailing
// block comment. Its normalized text still matches the ladder's, so the result is Rebaselined, not
// Diverged.
TEST(Rebaseline, CommentsAndLayoutInTheStoreDoNotDiverge) {
  Connection conn = migrated_memory();
  exec_ok(conn,
          "DROP INDEX idx_edges_src;\n"
          "CREATE   INDEX idx_edges_src -- same index, other layout\n"
          "  ON edges\n\t(src_node_id) /* trailing */");
  auto outcome = migrate::rebaseline(conn);
  ASSERT_TRUE(outcome.has_value());
  EXPECT_TRUE(std::holds_alternative<migrate::Rebaselined>(*outcome));
}

}  // namespace
}  // namespace vesk_store::testing
