// The append-only ledger of what happened to delivered context packages.

#include <cstdint>
#include <string>
#include <tuple>

#include <fmt/format.h>

#include "vesk_base/enum_table.h"
#include "vesk_base/try.h"
#include "vesk_base/unicode.h"
#include "vesk_store/profiles/delivery_outcome.h"
#include "vesk_store/semantic/state_class.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

namespace {

// Where a package went and what became of it, as delivery_outcomes stores them.
enum class Destination : std::uint8_t { agent, human };
// Each enumerator is paired below with the text the outcome column holds.
enum class Outcome : std::uint8_t { shown, opened, dismissed, auto_closed, muted, used };

// These tables only validate the incoming texts. The caller's own strings are what the insert
// stores.
constexpr auto kDestinations = vesk_base::enum_table<Destination>({
    {Destination::agent, "agent"},
    {Destination::human, "human"},
});
constexpr auto kOutcomes = vesk_base::enum_table<Outcome>({
    {Outcome::shown, "shown"},
    {Outcome::opened, "opened"},
    {Outcome::dismissed, "dismissed"},
    {Outcome::auto_closed, "auto_closed"},
    {Outcome::muted, "muted"},
    {Outcome::used, "used"},
});

// Every validation failure in this file is reported as InvalidSemanticState carrying the given
// message.
Error invalid(std::string text) { return error::InvalidSemanticState{std::move(text)}; }

}  // namespace

// The package id is trimmed before the empty check and before storage, so " p1 " is stored as
// "p1". The function returns the id of the new row.
Result<std::int64_t> ProfilesWrites::record_delivery_outcome(std::string_view package_id,
                                                             std::optional<std::int64_t> transition_id,
                                                             std::string_view destination, std::string_view outcome,
                                                             std::int64_t observed_at_ms) {
  const std::string_view package = vesk_base::unicode::trim(package_id);
  if (package.empty()) return std::unexpected(invalid("semantic state delivery package id is empty"));
  if (!kDestinations.parse(destination)) {
    return std::unexpected(invalid(fmt::format("unknown delivery destination {}", destination)));
  }
  // Checks run in order: package id, then destination, then outcome. The first failure is the one
  // reported, and nothing is inserted.
  if (!kOutcomes.parse(outcome)) return std::unexpected(invalid(fmt::format("unknown delivery outcome {}", outcome)));

  auto& conn = connection();
  VESK_TRY(
      conn.execute("INSERT INTO delivery_outcomes (package_id, transition_id, destination, outcome, observed_at_ms) "
                   "VALUES (?1, ?2, ?3, ?4, ?5)",
                   package, transition_id, destination, outcome, observed_at_ms));
  // The row id is read straight after the insert on the same connection, so it names the row just
  // added.
  return conn.last_insert_rowid();
}

// The lookup trims the package id the same way as the write does, so a padded id still finds its
// rows. Results run oldest first, with id breaking ties.
Result<std::vector<delivery::DeliveryOutcome>> ProfilesReads::delivery_outcomes_for_package(
    std::string_view package_id) {
  using Row = std::tuple<std::string, std::string, std::int64_t>;
  auto rows = VESK_TRY(connection().query<Row>(
      "SELECT destination, outcome, observed_at_ms FROM delivery_outcomes WHERE package_id = ?1 "
      "ORDER BY observed_at_ms, id",
      vesk_base::unicode::trim(package_id)));
  std::vector<delivery::DeliveryOutcome> out;
  out.reserve(rows.size());
  for (auto& [destination, outcome, at] : rows) out.push_back({std::move(destination), std::move(outcome), at});
  return out;
}

// For each state class, this counts the distinct human-bound packages seen since since_ms, and how
// many of those were ever opened or used. For example, a package with both shown and opened rows
// counts once in each column. Rows without a transition drop out through the inner joins.
Result<std::vector<delivery::ClassEngagement>> ProfilesReads::human_delivery_engagement(std::int64_t since_ms) {
  using Row = std::tuple<std::string, std::int64_t, std::int64_t>;
  auto rows = VESK_TRY(
      connection().query<Row>("SELECT st.state_class, count(DISTINCT o.package_id), "
                              "count(DISTINCT CASE WHEN o.outcome IN ('opened', 'used') THEN o.package_id END) "
                              "FROM delivery_outcomes AS o "
                              "JOIN semantic_transitions AS t ON t.id = o.transition_id "
                              "JOIN semantic_states AS st ON st.id = t.current_state_id "
                              "WHERE o.destination = 'human' AND o.observed_at_ms >= ?1 "
                              "GROUP BY st.state_class",
                              since_ms));
  std::vector<delivery::ClassEngagement> out;
  out.reserve(rows.size());
  for (const auto& [class_text, packages, engaged] : rows) {
    auto state_class = semantic_state::StateClass::parse(class_text);
    // One unparseable stored class fails the whole call instead of skipping that row.
    if (!state_class) return std::unexpected(invalid("stored semantic state class is unknown"));
    out.push_back({*state_class, packages, engaged});
  }
  return out;
}

}  // namespace vesk_store::detail
