// The embeddings preview: the entity labels the next embedding pass would send, and where.
#include <fmt/format.h>

#include <utility>

#include "vesk_base/try.h"
#include "vesk_daemon/cli/tier_runs.h"
#include "vesk_daemon/passes/embed_pass.h"
#include "vesk_store/blocklist.h"
#include "vesk_store/store.h"

namespace vesk_daemon::cli::commands {

// Reads only. It takes nodes with no vector for config.model (at most kEmbedNodes), filters them
// by the stored blocklist through embed_outbound, and prints the count of items and then their
// preview labels.
Result<void> embeddings_preview(vesk_store::StoreReader& store, const vesk_embed::hosted::Config& config,
                                std::FILE* out) {
  auto missing = VESK_TRY(store.nodes_missing_embedding(config.model, kEmbedNodes));
  const auto rules = VESK_TRY(store.load_blocklist());
  const auto outbound = VESK_TRY(embed_outbound(store, rules, std::move(missing)));
  fmt::print(out, "The next pass would send {} label(s) to:\n", outbound.items().size());
  fmt::print(out, "  {}  ({})\n\n", config.url, config.model);
  // An empty outbound set prints one explanatory line in place of a list.
  if (outbound.items().empty()) {
    fmt::print(out, "  (nothing \u2014 every entity already has a vector)\n");
  } else {
    for (const std::string& label : outbound.preview()) fmt::print(out, "  {}\n", label);
  }
  fmt::print(out, "\nNothing else goes: not the text on your screen, not window titles. Only what the extractor "
                  "produced.\n");
  return {};
}

}  // namespace vesk_daemon::cli::commands
