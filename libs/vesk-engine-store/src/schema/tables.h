/*
 * Holds the engine.db table shapes as compile-time strings: column bodies for create_table(), plus
 * two complete CREATE INDEX statements that are run as they are. The suffixed constants
 * (ITEM_KINDS_V2 to V4, RECEIPTS_V5) keep shapes that differ from their unsuffixed or later
 * counterparts, so an upgrade can build a table as a given version had it. Most child tables point
 * at context_packages with ON DELETE CASCADE, and delivery transitions point at deliveries the
 * same way. Many rules the store relies on live here as CHECK constraints rather than in C++, so
 * changing a list or range here changes what inserts the database refuses.
 */
#pragma once
// The table definitions of engine.db, shared by the base schema and the upgrades that rebuild or
// add a table. Column bodies only; create_table() adds the head.

#include <string>
#include <string_view>

namespace vesk_engine_store::detail::tables {

// "CREATE TABLE [IF NOT EXISTS] <name> (<body>) STRICT;"
std::string create_table(std::string_view name, std::string_view body, bool if_not_exists);

// The items table with the item kinds its version admits, e.g. "'node', 'state'".
std::string items_body(std::string_view kinds);
// Each list goes straight into the CHECK built by items_body. V3 drops 'evidence' and adds 'frame'
// and 'sighting', so rows of a kind missing from the newer list would fail its CHECK when copied
// into it. V4 adds 'message'.
inline constexpr std::string_view ITEM_KINDS_V2 = "'node', 'state', 'evidence', 'contradiction'";
inline constexpr std::string_view ITEM_KINDS_V3 = "'node', 'state', 'frame', 'sighting', 'contradiction'";
inline constexpr std::string_view ITEM_KINDS_V4 = "'node', 'state', 'frame', 'message', 'sighting', 'contradiction'";

// One receipt per transition, before receipts became a history.
inline constexpr std::string_view RECEIPTS_V5 =
    "transition_id INTEGER PRIMARY KEY, "
    "route INTEGER NOT NULL CHECK (route IN (0, 1, 2)), "
    "reason_code INTEGER NOT NULL, "
    "decided_at_ms INTEGER NOT NULL, "
    "retry_after_ms INTEGER";

// AUTOINCREMENT never reuses an id, so id order is append order. With transition_id no longer the
// key, each transition keeps a history of rows. Route 3 (offered) is admitted here and not in
// RECEIPTS_V5.
inline constexpr std::string_view RECEIPTS =
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "transition_id INTEGER NOT NULL, "
    "route INTEGER NOT NULL CHECK (route IN (0, 1, 2, 3)), "
    "reason_code INTEGER NOT NULL, "
    "decided_at_ms INTEGER NOT NULL, "
    "retry_after_ms INTEGER";

// A complete statement, not a body for create_table(). Its column order matches the lookup of a
// transition's newest receipt: latest decided_at_ms first and, on a tie, the row appended last.
inline constexpr std::string_view RECEIPTS_INDEX =
    "CREATE INDEX idx_delivery_receipts_transition "
    "ON delivery_receipts (transition_id, decided_at_ms DESC, id DESC);";

// expires_at_ms may be NULL, and inspection then reports no expiry. The token_cost CHECK means a
// negative cost can only enter with check constraints switched off.
inline constexpr std::string_view PACKAGES =
    "package_id TEXT PRIMARY KEY, "
    "scope_key_hash TEXT NOT NULL, "
    "compiler_version TEXT NOT NULL, "
    "policy_version TEXT NOT NULL, "
    "created_at_ms INTEGER NOT NULL, "
    "expires_at_ms INTEGER, "
    "token_cost INTEGER NOT NULL CHECK (token_cost >= 0)";

// The kinds here are fixed to node and state, independent of the ITEM_KINDS lists, so features of
// any other kind cannot be stored. truncated is a 0/1 flag.
inline constexpr std::string_view FEATURES =
    "package_id TEXT NOT NULL REFERENCES context_packages (package_id) ON DELETE CASCADE, "
    "item_kind TEXT NOT NULL CHECK (item_kind IN ('node', 'state')), "
    "open_id INTEGER NOT NULL, "
    "score_millis INTEGER NOT NULL, "
    "\"rank\" INTEGER NOT NULL, "
    "tier INTEGER NOT NULL, "
    "section INTEGER NOT NULL, "
    "truncated INTEGER NOT NULL CHECK (truncated IN (0, 1)), "
    "PRIMARY KEY (package_id, item_kind, open_id)";

// count > 0 means zero-count omissions must be dropped before insert. The key allows one row per
// package and reason.
inline constexpr std::string_view OMISSIONS =
    "package_id TEXT NOT NULL REFERENCES context_packages (package_id) ON DELETE CASCADE, "
    "reason TEXT NOT NULL, "
    "count INTEGER NOT NULL CHECK (count > 0), "
    "PRIMARY KEY (package_id, reason)";

// The UNIQUE key makes a repeat of the same package, destination and time hit an existing row. The
// same time to the other destination is a separate delivery.
inline constexpr std::string_view DELIVERIES =
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "package_id TEXT NOT NULL REFERENCES context_packages (package_id) ON DELETE CASCADE, "
    "destination TEXT NOT NULL CHECK (destination IN ('agent', 'human')), "
    "route_reason INTEGER NOT NULL, "
    "delivered_at_ms INTEGER NOT NULL, "
    "UNIQUE (package_id, destination, delivered_at_ms)";

// Links one delivery to the transitions it covered. The primary key stops the same link from being
// stored twice, and rows go with their delivery through the cascade.
inline constexpr std::string_view DELIVERY_TRANSITIONS =
    "delivery_id INTEGER NOT NULL REFERENCES context_package_deliveries (id) ON DELETE CASCADE, "
    "transition_id INTEGER NOT NULL, "
    "PRIMARY KEY (delivery_id, transition_id)";

// Only three keys, a 0/1 value and two sources are accepted. Anything else fails here as an SQLite
// constraint error, not in C++.
inline constexpr std::string_view POLICY_PARAMS =
    "key TEXT PRIMARY KEY CHECK (key IN ('human.reopened.commitment', 'human.reopened.open_question', "
    "'human.reopened.blocker')), "
    "value INTEGER NOT NULL CHECK (value IN (0, 1)), "
    "set_at_ms INTEGER NOT NULL, "
    "source TEXT NOT NULL CHECK (source IN ('proposal', 'founder'))";

// Basis points are hundredths of a percent, so 1 to 9999 keeps the hold share strictly between 0%
// and 100%.
inline constexpr std::string_view EXPERIMENTS =
    "experiment_id TEXT PRIMARY KEY, "
    "policy_version TEXT NOT NULL, "
    "hold_basis_points INTEGER NOT NULL CHECK (hold_basis_points BETWEEN 1 AND 9999), "
    "observation_window_ms INTEGER NOT NULL CHECK (observation_window_ms > 0)";

// One assignment per work key in each experiment. The reference to attention_experiments has no ON
// DELETE CASCADE, unlike the package reference. The final CHECK pairs agent with
// eligibility_reason 1 and human with 2, and window_end_ms must come after eligible_at_ms.
inline constexpr std::string_view ASSIGNMENTS =
    "experiment_id TEXT NOT NULL REFERENCES attention_experiments (experiment_id), "
    "work_key_hash TEXT NOT NULL CHECK (length(work_key_hash) = 64), "
    "package_id TEXT NOT NULL REFERENCES context_packages (package_id) ON DELETE CASCADE, "
    "transition_id INTEGER NOT NULL CHECK (transition_id > 0), "
    "destination TEXT NOT NULL CHECK (destination IN ('agent', 'human')), "
    "eligibility_reason INTEGER NOT NULL, "
    "eligible_at_ms INTEGER NOT NULL CHECK (eligible_at_ms >= 0), "
    "window_end_ms INTEGER NOT NULL CHECK (window_end_ms > eligible_at_ms), "
    "draw INTEGER NOT NULL CHECK (draw BETWEEN 0 AND 9999), "
    "arm TEXT NOT NULL CHECK (arm IN ('fixed_heuristic', 'no_delivery')), "
    "probability_basis_points INTEGER NOT NULL CHECK (probability_basis_points BETWEEN 1 AND 9999), "
    "PRIMARY KEY (experiment_id, work_key_hash), "
    "CHECK ((destination = 'agent' AND eligibility_reason = 1) OR (destination = 'human' AND eligibility_reason = 2))";

// A complete statement, like RECEIPTS_INDEX. It lets lookups by package, including the cascade
// from context_packages, avoid scanning the table.
inline constexpr std::string_view ASSIGNMENTS_INDEX =
    "CREATE INDEX attention_assignments_package ON attention_assignments (package_id);";

}  // namespace vesk_engine_store::detail::tables
