// The screen now set against an earlier window, as two labelled sections.

#include <limits>
#include <span>

#include "collect.h"
#include "vesk_base/try.h"
#include "vesk_base/unicode.h"
#include "vesk_graph/question/prepare.h"

namespace vesk_graph::ask {
namespace {

// now_ms - hours h, held at the smallest time for look-backs that reach past it.
std::int64_t hours_before(std::int64_t now_ms, std::int64_t hours) {
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  if (hours <= 0) return now_ms;
  if (hours > (now_ms - kMin) / kHourMs) return kMin;
  return now_ms - hours * kHourMs;
}

// At most 12 labelled snippets of one part, within the section's own 3000 characters.
void append_section(Prepared& out, std::string_view label, const Prepared& part) {
  std::size_t total_chars = 0;
  const std::size_t n = std::min(part.snippets.size(), kSectionSnippetCap);
  for (std::size_t i = 0; i < n; ++i) {
    std::string text = std::string(label) + ": " + part.snippets[i];
    const std::size_t chars = vesk_base::unicode::count_scalars(text);
    if (total_chars + chars > kSectionCharacterCap) break;
    total_chars += chars;
    take(out, std::move(text), part.snippet_frames[i]);
  }
}

}  // namespace

vesk_store::Result<std::optional<Prepared>> prepare_comparison(vesk_store::StoreReader& store,
                                                               const vesk_store::blocklist::Blocklist& rules,
                                                               std::string_view question, std::int64_t now_ms,
                                                               std::int64_t hours) {
  const Prepared current = VESK_TRY(prepare_current_screen(store, rules, now_ms));
  // The earlier window stops before the current screen's minute, so its frames do not come back.
  const Prepared earlier =
      VESK_TRY(prepare_since(store, rules, question, now_ms - kRecentEdgeMs, hours_before(now_ms, hours)));
  if (current.snippets.empty() || earlier.snippets.empty()) return std::nullopt;
  Prepared out;
  append_section(out, "Latest capture", current);
  append_section(out, "Earlier capture", earlier);
  out.withheld = current.withheld + earlier.withheld;
  return out;
}

}  // namespace vesk_graph::ask
