// Work profiles: appended with their citations; a profile stands only while everything it cites
// exists (the schema deletes it with any of its citations).

#include <string>
#include <tuple>

#include "vesk_base/try.h"
#include "vesk_base/unicode.h"
#include "vesk_store/profiles/stored_profile.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

// Keeps the keep newest profiles, ordered by generation time and then id, and deletes the rest.
// For example, keep 0 selects nothing and so deletes every profile.
Result<void> ProfilesWrites::keep_newest_profiles(std::int64_t keep) {
  VESK_TRY(connection().execute(
      "DELETE FROM profiles WHERE id NOT IN\n"
      "               (SELECT id FROM profiles ORDER BY generated_at_ms DESC, id DESC LIMIT ?1)",
      keep));
  return {};
}

// Returns an empty optional, with nothing written, when no ids are cited or the body is blank
// after trimming. Otherwise it returns the new profile's id, and the body is stored trimmed.
Result<std::optional<std::int64_t>> ProfilesWrites::write_profile(std::string_view extractor, std::string_view body,
                                                                  std::span<const vesk_types::NodeId> cited_node_ids,
                                                                  std::int64_t uncited_dropped,
                                                                  std::int64_t generated_at_ms) {
  const std::string_view trimmed = vesk_base::unicode::trim(body);
  if (cited_node_ids.empty() || trimmed.empty()) return std::optional<std::int64_t>{};

  auto& conn = connection();
  auto tx = VESK_TRY(conn.transaction());

  VESK_TRY(
      conn.execute("INSERT INTO profiles (extractor, body, uncited_dropped, generated_at_ms) VALUES (?1, ?2, ?3, ?4)",
                   extractor, trimmed, uncited_dropped, generated_at_ms));
  const std::int64_t id = conn.last_insert_rowid();

  // A citation of a node that is gone is dropped; a retired node still exists and may be cited.
  for (auto node : cited_node_ids) {
    // INSERT ... SELECT adds a row only when the node row exists. OR IGNORE skips a row that would
    // break a constraint instead of failing the transaction.
    VESK_TRY(
        conn.execute("INSERT OR IGNORE INTO profile_sources (profile_id, node_id) "
                     "SELECT ?1, id FROM nodes WHERE id = ?2",
                     id, node.value));
  }

  // Citations are counted after the loop. If, say, all three cited ids are gone, the count is 0
  // and the profile row is deleted again.
  auto citations = VESK_TRY(conn.one<std::int64_t>("SELECT count(*) FROM profile_sources WHERE profile_id = ?1", id));
  if (citations.value_or(0) == 0) {
    // Prose that cites nothing that still exists may not stand.
    VESK_TRY(conn.execute("DELETE FROM profiles WHERE id = ?1", id));
    // This commits an insert and delete that cancel out, so the call succeeds with no profile
    // left.
    VESK_TRY(tx.commit());
    return std::optional<std::int64_t>{};
  }
  VESK_TRY(tx.commit());
  return std::optional<std::int64_t>{id};
}

// Uses the same ordering as keep_newest_profiles, so the profile returned here is never one that
// pruning removes.
Result<std::optional<profile::StoredProfile>> ProfilesReads::current_profile() {
  auto& conn = connection();
  using Row = std::tuple<std::int64_t, std::string, std::string, std::int64_t, std::int64_t>;
  auto row =
      VESK_TRY(conn.one<Row>("SELECT id, extractor, body, uncited_dropped, generated_at_ms FROM profiles "
                             "ORDER BY generated_at_ms DESC, id DESC LIMIT 1"));
  if (!row) return std::optional<profile::StoredProfile>{};

  auto& [id, extractor, body, uncited_dropped, generated_at_ms] = *row;
  profile::StoredProfile out{id, std::move(extractor), std::move(body), uncited_dropped, generated_at_ms, {}};
  // Cited ids come back in ascending order, whatever order they were written in.
  auto cited = VESK_TRY(
      conn.query<std::int64_t>("SELECT node_id FROM profile_sources WHERE profile_id = ?1 ORDER BY node_id", id));
  out.cited_node_ids.reserve(cited.size());
  for (auto node : cited) out.cited_node_ids.push_back(vesk_types::NodeId{node});
  return std::optional<profile::StoredProfile>{std::move(out)};
}

}  // namespace vesk_store::detail
