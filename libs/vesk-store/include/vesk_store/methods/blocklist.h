#pragma once
// Store methods of one family, split into a read half (every handle) and a write half (the
// writer only); see vesk_store/store.h.
//
// The privacy rules in blocklist_rules: seeding the built-ins, the user's own block rules, and
// loading the enabled rules into a Blocklist.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "vesk_store/error.h"
#include "vesk_store/methods/handles.h"

namespace vesk_store::blocklist {
class Blocklist;
struct UserAppBlock;
}  // namespace vesk_store::blocklist

namespace vesk_store::detail {

class BlocklistReads {
 public:
  // The enabled rules, in row-id order. A row whose kind is unknown or whose columns are not text
  // is left out; a failed statement is Error::Sqlite.
  Result<blocklist::Blocklist> load_blocklist();

  // The user's enabled block rules of one kind, ordered by pattern with ASCII case ignored.
  Result<std::vector<blocklist::UserAppBlock>> user_app_blocks();
  Result<std::vector<blocklist::UserAppBlock>> user_website_blocks();
  Result<std::vector<blocklist::UserAppBlock>> user_window_title_blocks();

 protected:
  BlocklistReads() = default;
  ~BlocklistReads() = default;

 private:
  // The handle these methods belong to and its connection (defined where the handle is complete).
  StoreReader& self();
  vesk_sqlite::Connection& connection();
};

class BlocklistWrites {
 public:
  // Inserts each built-in rule that is missing (a disabled one stays disabled, a user rule with
  // the same pattern keeps its origin), all or nothing. Gives the number inserted: 0 once seeded.
  Result<std::size_t> seed_builtin_blocklist(std::int64_t now_ms);

  // Adds an enabled user block rule with the text as its pattern, stored exactly as given: callers
  // normalise first (normalize_url_host, normalize_window_title_rule, a trimmed bundle id). An
  // existing rule of the same kind and pattern that blocks is switched on instead, keeping its id,
  // origin and creation time.
  Result<void> add_user_block(std::string_view bundle_id, std::int64_t now_ms);
  Result<void> add_user_website_block(std::string_view host, std::int64_t now_ms);
  Result<void> add_user_window_title_block(std::string_view phrase, std::int64_t now_ms);
  // Switches off the user's enabled block rule of that kind with this id (the row stays); false
  // when no such rule is on: an unknown id, a built-in rule, another kind, or one already off.
  Result<bool> remove_user_block(std::int64_t rule_id);
  Result<bool> remove_user_website_block(std::int64_t rule_id);
  Result<bool> remove_user_window_title_block(std::int64_t rule_id);

 protected:
  BlocklistWrites() = default;
  ~BlocklistWrites() = default;

 private:
  // The handle these methods belong to and its connection (defined where the handle is complete).
  Store& self();
  vesk_sqlite::Connection& connection();
};

}  // namespace vesk_store::detail
