// The debug text of an item feature, as the inspection command prints it.
#include <fmt/format.h>

#include "vesk_base/debug_text.h"
#include "vesk_engine_store/package.h"

namespace vesk_engine_store {

std::string debug(const ItemFeature& f) {
  return fmt::format(
      "ItemFeature {{ item_kind: {}, open_id: {}, score_millis: {}, rank: {}, tier: {}, section: {}, truncated: {} }}",
      vesk_base::debug_quoted(f.item_kind), f.open_id, f.score_millis, f.rank, f.tier, f.section, f.truncated);
}

}  // namespace vesk_engine_store
