// The text on screen now: the recognised lines of each display's newest frame.

#include "collect.h"
#include "vesk_base/try.h"
#include "vesk_base/unicode.h"
#include "vesk_graph/question/prepare.h"
#include "vesk_store/store.h"

namespace vesk_graph::ask {

vesk_store::Result<Prepared> prepare_current_screen(vesk_store::StoreReader& store,
                                                    const vesk_store::blocklist::Blocklist& rules,
                                                    std::int64_t now_ms) {
  namespace unicode = vesk_base::unicode;
  const auto frames = VESK_TRY(store.latest_screen_frames(now_ms));
  Prepared out;
  std::size_t total_chars = 0;
  for (const vesk_types::FrameId frame : frames) {
    if (!VESK_TRY(may_leave(store, rules, frame))) {
      out.withheld += 1;
      continue;
    }
    const auto lines = VESK_TRY(store.frame_text_lines(frame));
    for (const std::string& line : lines) {
      const std::size_t tentative = total_chars + unicode::count_scalars(line);
      // A line that does not fit ends this frame only: a shorter line of the next may still fit.
      if (out.snippets.size() >= kSnippetCap || tentative > kCharacterCap) break;
      if (unicode::is_blank(line)) continue;
      take(out, line, frame);
      total_chars = tentative;
    }
  }
  return out;
}

}  // namespace vesk_graph::ask
