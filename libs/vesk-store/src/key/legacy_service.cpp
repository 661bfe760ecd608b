/*
 * Maps each of five current service names to the name the same item had earlier; any other name
 * has none.
 */
#include <array>
#include <utility>

#include "vesk_store/key.h"

namespace vesk_store::key {

std::optional<std::string_view> legacy_service(std::string_view service) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kTable = {{
      {"vesk.store.user", "qiv.store.user"},
      {"vesk.store.engine", "qiv.store.engine"},
      {"vesk.answer.provider", "qiv.answer.provider"},
      {"vesk.embed.provider", "qiv.embed.provider"},
      {"vesk.relate.provider", "qiv.relate.provider"},
  }};
  // Linear scan over the table, exact match only.
  for (const auto& [current, earlier] : kTable)
    if (current == service) return earlier;
  return std::nullopt;
}

}  // namespace vesk_store::key
