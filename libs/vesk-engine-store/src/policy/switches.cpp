// The learned switches of the human-delivery policy.
#include <algorithm>
#include <string>
#include <tuple>

#include "numeric.h"
#include "vesk_base/try.h"
#include "vesk_engine_store/engine_store.h"

namespace vesk_engine_store {

// Upserts one row per key; a later call replaces the value, the time and the source.
Result<void> EngineStore::set_policy(std::string_view key, std::int64_t value, std::string_view source,
                                     std::int64_t set_at_ms) {
  VESK_TRY(conn_.execute(
      "INSERT INTO policy_params (key, value, set_at_ms, source) VALUES (?1, ?2, ?3, ?4) "
      "ON CONFLICT (key) DO UPDATE SET value = excluded.value, set_at_ms = excluded.set_at_ms, "
      "source = excluded.source",
      key, value, set_at_ms, source));
  return {};
}

Result<std::size_t> EngineStore::reset_policy() {
  // Returns the number of rows deleted. With the table empty, policy_version_suffix reports
  // "base".
  return detail::to_size(VESK_TRY(conn_.execute("DELETE FROM policy_params")));
}

Result<std::vector<PolicyParam>> EngineStore::policy_params() {
  using Row = std::tuple<std::string, std::int64_t, std::int64_t, std::string>;
  auto rows = VESK_TRY(conn_.query<Row>("SELECT key, value, set_at_ms, source FROM policy_params ORDER BY key"));
  std::vector<PolicyParam> params;
  params.reserve(rows.size());
  for (auto& [key, value, set_at_ms, source] : rows) {
    // Any nonzero stored value, such as 5, reads as switched on.
    params.push_back(PolicyParam{std::move(key), value != 0, set_at_ms, std::move(source)});
  }
  return params;
}

// Only classes listed in kSwitchableClasses get a key, built as "human.reopened." followed by the
// class.
std::optional<std::string> human_switch_key(std::string_view state_class) {
  if (std::find(kSwitchableClasses.begin(), kSwitchableClasses.end(), state_class) == kSwitchableClasses.end())
    return std::nullopt;
  return "human.reopened." + std::string(state_class);
}

Result<bool> EngineStore::policy_allows_human(std::string_view state_class) {
  // A class without a place in the table can hold no switch.
  const auto key = human_switch_key(state_class);
  if (!key) return true;
  const auto value = VESK_TRY(conn_.one<std::int64_t>("SELECT value FROM policy_params WHERE key = ?1", *key));
  // A missing row allows delivery; only a stored 0 blocks it.
  return !value || *value != 0;
}

}  // namespace vesk_engine_store
