// Every row of the decay policy at once, so a cache built from it never guesses a type's half-life.

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "vesk_base/try.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

Result<std::vector<std::pair<std::string, double>>> KnowledgeReads::half_lives() {
  const auto rows = VESK_TRY(
      connection().query<std::tuple<std::string, double>>("SELECT node_type, half_life_days FROM decay_policy"));
  std::vector<std::pair<std::string, double>> out;
  out.reserve(rows.size());
  for (const auto& [type, days] : rows) out.emplace_back(type, days);
  return out;
}

}  // namespace vesk_store::detail
