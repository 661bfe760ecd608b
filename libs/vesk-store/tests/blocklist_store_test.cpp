// The privacy rules in the main database: seeding the built-ins, the user's own rules, and loading
// the enabled rules into a Blocklist.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "store_test_env.h"
#include "vesk_base/unicode.h"
#include "vesk_store/archive/skip_reason.h"
#include "skip_codes.h"
#include "vesk_store/blocklist.h"
#include "vesk_store/blocklist/rule.h"

namespace {

using vesk_store::archive::SkipReason;
using vesk_store::blocklist::Rule;
using vesk_store::blocklist::RuleKind;
using vesk_store::blocklist::UserAppBlock;

using vesk_store::testing::code;
using vesk_store::testing::kAllowed;

// (id, rule_kind, pattern, action, origin, enabled, created_at_ms)
using Row = std::tuple<std::int64_t, std::string, std::string, std::string, std::string, std::int64_t, std::int64_t>;

// Every helper works directly on blocklist_rules through db(), so it can check, or set up, rows
// the store API would not create.
class BlocklistStore : public vesk_store::testing::SharedStoreTest {
 protected:
  // where is spliced into the SQL as text; the default "1" selects every row. Ordering by id
  // returns the rows in insertion order.
  std::vector<Row> rows(std::string_view where = "1") {
    return db()
        .query<Row>(
            "SELECT id, rule_kind, pattern, action, origin, enabled, created_at_ms FROM blocklist_rules WHERE " +
            std::string(where) + " ORDER BY id")
        .value();
  }
  // Finds only rules with the block action, and gives nullopt when there is none. Allow rules with
  // the same pattern are not found this way.
  std::optional<Row> row_of(std::string_view kind, std::string_view pattern) {
    return db()
        .one<Row>(
            "SELECT id, rule_kind, pattern, action, origin, enabled, created_at_ms FROM blocklist_rules "
            "WHERE rule_kind = ?1 AND pattern = ?2 AND action = 'block'",
            kind, pattern)
        .value();
  }
  // Matches rows of any action and asserts that exactly one row changed.
  void set_enabled(std::string_view kind, std::string_view pattern, int enabled) {
    ASSERT_EQ(db().execute("UPDATE blocklist_rules SET enabled = ?3 WHERE rule_kind = ?1 AND pattern = ?2", kind,
                           pattern, enabled)
                  .value(),
              1);
  }
  // A raw insert with created_at_ms fixed at 7. It is used for rows the store's add functions do
  // not write, such as allow rules, built-ins, switched-off rows and unknown kinds.
  void insert_rule(std::string_view kind, std::string_view pattern, std::string_view action, std::string_view origin,
                   int enabled) {
    // ASSERT inside a void helper only leaves the helper, not the whole test.
    ASSERT_TRUE(
        db().execute("INSERT INTO blocklist_rules(rule_kind, pattern, action, origin, enabled, created_at_ms) "
                     "VALUES (?1, ?2, ?3, ?4, ?5, 7)",
                     kind, pattern, action, origin, enabled));
  }
};

TEST_F(BlocklistStore, SeedingInsertsTheBuiltinsOnceInTheirOrder) {
  // 25 built-ins go in on the first call. The second call inserts nothing, because every built-in
  // already has a row.
  ASSERT_EQ(store().seed_builtin_blocklist(1000).value(), 25u);
  ASSERT_EQ(store().seed_builtin_blocklist(2000).value(), 0u);

  const auto seeded = rows();
  ASSERT_EQ(seeded.size(), 25u);
  std::vector<std::tuple<std::string, std::string>> expected;
  for (auto id : vesk_store::blocklist::builtin_bundle_ids) expected.emplace_back("bundle_id", id);
  for (auto phrase : vesk_store::blocklist::builtin_title_phrases) expected.emplace_back("window_title_substr", phrase);
  // The rows come in seeding order, bundle ids first and then phrases. All carry the time from the
  // first call, 1000.
  for (std::size_t i = 0; i < seeded.size(); ++i) {
    const auto& [id, kind, pattern, action, origin, enabled, created] = seeded[i];
    EXPECT_EQ(std::tuple(kind, pattern), expected[i]) << i;
    EXPECT_EQ(std::tuple(action, origin, enabled, created), std::tuple("block", "builtin", 1, 1000)) << i;
  }
  // The row at index 12 keeps its mixed-case pattern; only load_blocklist lowercases it.
  EXPECT_EQ(std::get<2>(seeded[12]), "com.apple.Passwords");  // stored as written, folded only at load
}

TEST_F(BlocklistStore, SeedingLeavesExistingRowsAsTheyAre) {
  // A user rule with a built-in's pattern keeps its origin; an allow rule is a different rule.
  ASSERT_TRUE(store().add_user_window_title_block("password", 500));
  insert_rule("window_title_substr", "passphrase", "allow", "user", 1);
  // 24 rows are inserted. The existing user block "password" counts as that built-in, but the
  // allow rule "passphrase" does not stop the built-in block "passphrase".
  ASSERT_EQ(store().seed_builtin_blocklist(1000).value(), 24u);
  EXPECT_EQ(std::get<4>(*row_of("window_title_substr", "password")), "user");
  EXPECT_EQ(std::get<6>(*row_of("window_title_substr", "password")), 500);
  EXPECT_EQ(std::get<4>(*row_of("window_title_substr", "passphrase")), "builtin");

  // A built-in the user switched off stays off; one that went missing comes back.
  set_enabled("bundle_id", "com.apple.Passwords", 0);
  ASSERT_TRUE(db().execute("DELETE FROM blocklist_rules WHERE pattern = 'ssh key'"));
  // A switched-off row still counts as present, so only the deleted "ssh key" is inserted again,
  // stamped with the new time 3000.
  ASSERT_EQ(store().seed_builtin_blocklist(3000).value(), 1u);
  EXPECT_EQ(std::get<5>(*row_of("bundle_id", "com.apple.Passwords")), 0);
  EXPECT_EQ(std::get<6>(*row_of("window_title_substr", "ssh key")), 3000);
}

TEST_F(BlocklistStore, SeedingIsAllOrNothing) {
  // A TEMP trigger on main.blocklist_rules aborts the insert of one built-in partway through
  // seeding.
  ASSERT_TRUE(db().exec(
      "CREATE TEMP TRIGGER refuse_one BEFORE INSERT ON main.blocklist_rules WHEN NEW.pattern = 'bank account' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  auto seeded = store().seed_builtin_blocklist(1000);
  ASSERT_FALSE(seeded);
  EXPECT_TRUE(seeded.error().is<vesk_store::error::Sqlite>());
  // No rows are left after the failure, and autocommit shows that no transaction was left open.
  EXPECT_TRUE(rows().empty());
  EXPECT_TRUE(db().autocommit());

  ASSERT_TRUE(db().exec("DROP TRIGGER refuse_one"));
  // Once the trigger is gone, the whole set of 25 goes in.
  EXPECT_EQ(store().seed_builtin_blocklist(1000).value(), 25u);
}

TEST_F(BlocklistStore, UserRulesAreAddedListedAndSwitchedBackOn) {
  ASSERT_EQ(store().seed_builtin_blocklist(1).value(), 25u);
  ASSERT_TRUE(store().add_user_block("com.Example.Notes", 100));
  ASSERT_TRUE(store().add_user_website_block("bank.example", 110));
  ASSERT_TRUE(store().add_user_window_title_block("salary review", 120));

  const auto app = store().user_app_blocks().value();
  ASSERT_EQ(app.size(), 1u);                       // built-ins are not the user's rules
  EXPECT_EQ(app[0].pattern, "com.Example.Notes");  // stored exactly as given
  const auto site = store().user_website_blocks().value();
  ASSERT_EQ(site.size(), 1u);
  EXPECT_EQ(site[0].pattern, "bank.example");
  const auto title = store().user_window_title_blocks().value();
  ASSERT_EQ(title.size(), 1u);
  EXPECT_EQ(title[0].pattern, "salary review");
  // The full row shows the user origin, the enabled flag, the block action and the given time.
  EXPECT_EQ(*row_of("url_host", "bank.example"), Row(site[0].id, "url_host", "bank.example", "block", "user", 1, 110));

  // Adding again changes nothing; after being switched off it comes back under its old id and time.
  ASSERT_TRUE(store().add_user_website_block("bank.example", 200));
  set_enabled("url_host", "bank.example", 0);
  EXPECT_TRUE(store().user_website_blocks().value().empty());
  // Re-adding a switched-off rule switches it back on. It keeps its id and its first time, 110,
  // and the count of user rows stays 3.
  ASSERT_TRUE(store().add_user_website_block("bank.example", 300));
  EXPECT_EQ(store().user_website_blocks().value(), site);
  EXPECT_EQ(std::get<6>(*row_of("url_host", "bank.example")), 110);
  EXPECT_EQ(rows("origin = 'user'").size(), 3u);

  // A switched-off built-in is switched on by the same pattern and stays a built-in.
  set_enabled("bundle_id", "com.bitwarden.desktop", 0);
  // Adding a switched-off built-in's pattern switches it back on. Its origin stays builtin and its
  // time stays 1, so user_app_blocks still lists only one rule.
  ASSERT_TRUE(store().add_user_block("com.bitwarden.desktop", 400));
  const auto bitwarden = *row_of("bundle_id", "com.bitwarden.desktop");
  EXPECT_EQ(std::get<4>(bitwarden), "builtin");
  EXPECT_EQ(std::get<5>(bitwarden), 1);
  EXPECT_EQ(std::get<6>(bitwarden), 1);
  EXPECT_EQ(store().user_app_blocks().value().size(), 1u);
}

// A remove call returns true only for an enabled user block whose kind matches that function.
// Every other call returns false and changes nothing.
TEST_F(BlocklistStore, OnlyAnEnabledUserBlockOfTheRightKindIsSwitchedOff) {
  ASSERT_TRUE(store().add_user_block("com.example.chat", 10));
  ASSERT_TRUE(store().add_user_website_block("example.com", 10));
  insert_rule("bundle_id", "com.example.builtin", "block", "builtin", 1);
  insert_rule("bundle_id", "com.example.allowed", "allow", "user", 1);
  // optional::value throws when the block row is missing, which fails the test.
  const auto id_of = [this](std::string_view kind, std::string_view pattern) {
    return std::get<0>(row_of(kind, pattern).value());
  };
  const auto app = id_of("bundle_id", "com.example.chat");
  const auto site = id_of("url_host", "example.com");
  const auto builtin = id_of("bundle_id", "com.example.builtin");
  // The only allow row is looked up by action, because row_of finds block rules only.
  const auto allowed = db().one<std::int64_t>("SELECT id FROM blocklist_rules WHERE action = 'allow'").value().value();

  struct Case {
    const char* name;
    vesk_store::Result<bool> (vesk_store::detail::BlocklistWrites::*remove)(std::int64_t);
    std::int64_t id;
    bool removed;
  };
  using W = vesk_store::detail::BlocklistWrites;
  const std::vector<Case> cases = {
      {"app rule as a website", &W::remove_user_website_block, app, false},
      {"app rule as a title", &W::remove_user_window_title_block, app, false},
      {"built-in rule", &W::remove_user_block, builtin, false},
      {"allow rule", &W::remove_user_block, allowed, false},
      {"unknown id", &W::remove_user_block, 987654, false},
      {"app rule", &W::remove_user_block, app, true},
      {"app rule again", &W::remove_user_block, app, false},
      {"website rule", &W::remove_user_website_block, site, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ((store().*c.remove)(c.id).value(), c.removed);
  }
  // The rows stay, switched off; the others are untouched.
  EXPECT_EQ(std::get<5>(row_of("bundle_id", "com.example.chat").value()), 0);
  EXPECT_EQ(std::get<5>(row_of("url_host", "example.com").value()), 0);
  EXPECT_EQ(std::get<5>(row_of("bundle_id", "com.example.builtin").value()), 1);
}

// Each website list holds only enabled user block rules of kind url_host. Allow rules,
// switched-off rows, built-ins and rules of other kinds are all left out.
TEST_F(BlocklistStore, ListsHoldOnlyEnabledUserBlocksOfTheirKindByPattern) {
  for (std::string_view host : {"c.example", "b.example", "A.example", "a2.example"}) {
    ASSERT_TRUE(store().add_user_website_block(host, 10));
  }
  insert_rule("url_host", "allowed.example", "allow", "user", 1);
  insert_rule("url_host", "off.example", "block", "user", 0);
  insert_rule("url_host", "shipped.example", "block", "builtin", 1);
  insert_rule("app_name_substr", "a.example", "block", "user", 1);

  const auto listed = store().user_website_blocks().value();
  std::vector<std::string> patterns;
  for (const UserAppBlock& rule : listed) patterns.push_back(rule.pattern);
  // The list is sorted by pattern, not by insertion order.
  EXPECT_EQ(patterns, (std::vector<std::string>{"A.example", "a2.example", "b.example", "c.example"}));
  EXPECT_TRUE(store().user_app_blocks().value().empty());
  EXPECT_TRUE(store().user_window_title_blocks().value().empty());
}

// Before seeding, the load gives an empty list.
TEST_F(BlocklistStore, LoadingCompilesTheEnabledRulesInRowOrder) {
  EXPECT_TRUE(store().load_blocklist().value().rules().empty());

  ASSERT_EQ(store().seed_builtin_blocklist(1).value(), 25u);
  set_enabled("window_title_substr", "credit card", 0);
  ASSERT_TRUE(store().add_user_window_title_block("ÜBERWEISUNG", 2));
  ASSERT_TRUE(store().add_user_website_block("example.com", 3));
  insert_rule("url_host", "Docs.Example.com", "allow", "user", 1);
  // A row of a kind this build does not know is left out, not a failed load.
  ASSERT_TRUE(db().exec("PRAGMA ignore_check_constraints = ON"));
  insert_rule("process_name", "anything", "block", "user", 1);
  ASSERT_TRUE(db().exec("PRAGMA ignore_check_constraints = OFF"));

  const auto list = store().load_blocklist().value();
  // The expected list is the enabled rows in id order. Ids are folded with to_lower, and user
  // titles and hosts are lowercased. The switched-off "credit card" is left out.
  std::vector<Rule> expected;
  for (auto id : vesk_store::blocklist::builtin_bundle_ids) {
    expected.push_back(
        {.pattern = vesk_base::unicode::to_lower(id), .allow = false, .builtin = true, .kind = RuleKind::bundle_id});
  }
  for (auto phrase : vesk_store::blocklist::builtin_title_phrases) {
    if (phrase == "credit card") continue;
    expected.push_back(
        {.pattern = std::string(phrase), .allow = false, .builtin = true, .kind = RuleKind::window_title_substr});
  }
  expected.push_back(
      {.pattern = "überweisung", .allow = false, .builtin = false, .kind = RuleKind::window_title_substr});
  expected.push_back({.pattern = "example.com", .allow = false, .builtin = false, .kind = RuleKind::url_host});
  expected.push_back({.pattern = "docs.example.com", .allow = true, .builtin = false, .kind = RuleKind::url_host});
  EXPECT_EQ(list.rules(), expected);
  EXPECT_TRUE(list.blocks_title() && list.blocks_url());
  EXPECT_FALSE(list.blocks_app_name() || list.has_app_name_rules());

  // The loaded rules decide as they read.
  EXPECT_EQ(list.decide({.bundle_id = "COM.APPLE.PASSWORDS"}), code(SkipReason::blocklist_app));
  EXPECT_EQ(list.decide({.window_title = "Überweisung ausführen"}), code(SkipReason::blocklist_title));
  // "credit card" is switched off, so this title is allowed.
  EXPECT_EQ(list.decide({.window_title = "Credit card statement"}), kAllowed);
  EXPECT_EQ(list.decide({.url = "https://www.example.com/"}), code(SkipReason::blocklist_url));
  EXPECT_EQ(list.decide({.url = "https://docs.example.com/"}), kAllowed);

  // A loaded list is a value: later changes need a new load.
  ASSERT_TRUE(store().add_user_block("com.example.Later", 4));
  // A list already loaded does not see rules added after it; only a fresh load_blocklist picks up
  // "com.example.Later".
  EXPECT_EQ(list.decide({.bundle_id = "com.example.later"}), kAllowed);
  EXPECT_EQ(store().load_blocklist().value().decide({.bundle_id = "com.example.later"}),
            code(SkipReason::blocklist_app));
}

}  // namespace
