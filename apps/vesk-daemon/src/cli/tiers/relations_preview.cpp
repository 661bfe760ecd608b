// The relations preview: the lines of screen text the next relation pass would send, and where.
#include <fmt/format.h>

#include <cstddef>

#include "cli/tiers/run_gates.h"
#include "vesk_base/try.h"
#include "vesk_daemon/cli/tier_runs.h"

namespace vesk_daemon::cli::commands {

// Reads only and makes no model call; an empty batch means every stored line has been read.
Result<void> relations_preview(vesk_store::StoreReader& store, const vesk_relate::hosted::Config& config,
                               std::FILE* out) {
  const auto next = VESK_TRY(next_relation_batch(store));
  if (!next) {
    fmt::print(out, "Nothing to send: every stored line has already been read.\n");
    return {};
  }
  const auto& texts = next->batch.texts();
  // Sums the replaced pairs over all texts: two lines with 1 and 2 pairs give 3.
  std::size_t replaced = 0;
  for (const auto& text : texts) replaced += text.pairs.size();
  fmt::print(out, "The next pass would send {} line(s) of screen text to:\n", texts.size());
  fmt::print(out, "  {}  ({})\n", config.url, config.model);
  fmt::print(out, "  {} credential(s) replaced before sending\n\n", replaced);
  // The listed lines come from the batch's outbound() form, while the line count above comes from
  // texts().
  for (const std::string& line : next->batch.outbound()) fmt::print(out, "  {}\n", line);
  fmt::print(out, "\nThis is RAW SCREEN TEXT \u2014 the rawest of the three things that can leave.\n");
  return {};
}

}  // namespace vesk_daemon::cli::commands
