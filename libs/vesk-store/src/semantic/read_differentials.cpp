// Recent changes of the user's work: the newest transition of each stable key, and the set of
// every transition id.

#include <algorithm>
#include <string>
#include <tuple>

#include "checks.h"
#include "vesk_base/try.h"
#include "vesk_store/semantic/state.h"
#include "vesk_store/semantic/state_class.h"
#include "vesk_store/semantic/transition_kind.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

using semantic_detail::invalid;
using semantic_state::SemanticDifferential;

namespace {

// Caps the rows of one call whatever the caller asks. A limit of 200 becomes 64, and a limit of 0
// stays 0 and returns no rows.
constexpr std::size_t kMaxDifferentials = 64;

// The kinds are written into the statement as quoted literals; their texts are our own fixed words.
std::string kind_filter(std::span<const semantic_state::TransitionKind> kinds) {
  // No kinds means no filter, so every kind qualifies rather than none.
  if (kinds.empty()) return {};
  // For example, kinds {created, resolved} give " AND t.transition_kind IN
  // ('created','resolved')".
  std::string filter = " AND t.transition_kind IN (";
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (i > 0) filter += ",";
    filter += "'";
    filter += kinds[i].text();
    filter += "'";
  }
  filter += ")";
  return filter;
}

}  // namespace

// Returns, newest first, the transitions at or after since_ms that are the latest of their key.
// The kind test does not pick the latest of the chosen kinds. For a key reinforced at 200 after
// being created at 100, filtering for {created} yields nothing for that key.
Result<std::vector<SemanticDifferential>> SemanticReads::recent_semantic_differentials_of_kind(
    std::int64_t since_ms, std::size_t limit, std::span<const semantic_state::TransitionKind> kinds) {
  auto& conn = connection();
  auto effective = static_cast<std::int64_t>(std::min(limit, kMaxDifferentials));
  // A transition qualifies only as the newest of its key, whatever the kind or time of the newer one.
  std::string sql =
      "SELECT t.id, t.current_state_id, t.stable_key, t.transition_kind, s.state_class, s.subject_node_id, "
      "s.predicate, s.value, t.created_at_ms "
      "FROM semantic_transitions t JOIN semantic_states s ON s.id = t.current_state_id "
      "WHERE t.created_at_ms >= ?1" +
      kind_filter(kinds) +
      " AND NOT EXISTS (SELECT 1 FROM semantic_transitions n WHERE n.stable_key = t.stable_key "
      "AND (n.created_at_ms > t.created_at_ms OR (n.created_at_ms = t.created_at_ms AND n.id > t.id))) "
      "ORDER BY t.created_at_ms DESC, t.id DESC LIMIT ?2";
  using Row = std::tuple<std::int64_t, std::int64_t, std::string, std::string, std::string, std::optional<std::int64_t>,
                         std::string, std::string, std::int64_t>;
  // ?1 is since_ms and ?2 is the capped limit.
  auto rows = VESK_TRY(conn.query<Row>(sql, since_ms, effective));

  std::vector<SemanticDifferential> out;
  out.reserve(rows.size());
  for (auto& [id, state_id, key, kind_text, cls_text, subject, predicate, value, created] : rows) {
    auto kind = semantic_state::TransitionKind::parse(kind_text);
    if (!kind) return std::unexpected(invalid("stored semantic transition kind is unknown"));
    auto cls = semantic_state::StateClass::parse(cls_text);
    if (!cls) return std::unexpected(invalid("stored semantic state class is unknown"));
    // These are the transition's own sources, not its state's. For a reinforcement they are only
    // the sightings that reinforcement cited.
    auto sources = VESK_TRY(conn.query<std::int64_t>(
        "SELECT sighting_id FROM semantic_transition_sources WHERE transition_id = ?1 ORDER BY sighting_id", id));
    // Contradictions are read from the version the transition points at, so a held contradiction
    // shows those of the contradicted row.
    auto contradictions = VESK_TRY(semantic_detail::state_sources(conn, state_id, "contradiction"));

    SemanticDifferential d{
        .transition_id = id,
        .state_id = state_id,
        .stable_key = std::move(key),
        .transition_kind = *kind,
        .state_class = *cls,
        .subject_node_id = subject ? std::optional(vesk_types::NodeId{*subject}) : std::nullopt,
        .predicate = std::move(predicate),
        .value = std::move(value),
        .created_at_ms = created,
        .sources = {},
        .contradictions = std::move(contradictions),
    };
    d.sources.reserve(sources.size());
    for (auto s : sources) d.sources.push_back(vesk_types::SightingId{s});
    out.push_back(std::move(d));
  }
  return out;
}

// Every transition id, in no order, with duplicates impossible since ids are row ids.
Result<std::unordered_set<std::int64_t>> SemanticReads::semantic_transition_ids() {
  auto ids = VESK_TRY(connection().query<std::int64_t>("SELECT id FROM semantic_transitions"));
  return std::unordered_set<std::int64_t>(ids.begin(), ids.end());
}

}  // namespace vesk_store::detail
