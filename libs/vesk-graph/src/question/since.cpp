// Search snippets of a window, for any question that is not about the screen now.

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "collect.h"
#include "vesk_base/try.h"
#include "vesk_base/unicode.h"
#include "vesk_graph/question/prepare.h"
#include "vesk_graph/question/working_on.h"
#include "vesk_store/knowledge/search.h"
#include "vesk_store/store.h"

namespace vesk_graph::ask {
namespace {

using vesk_store::knowledge::Snippet;

// Chrome and test code dropped, then the most useful hand-off text first, newest first among equals.
void rank_for_handoff(std::vector<Snippet>& snippets) {
  std::erase_if(snippets, [](const Snippet& s) { return !passes_chrome_filter(s.text); });
  struct Keyed {
    std::int32_t value;
    Snippet snippet;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(snippets.size());
  for (Snippet& s : snippets) keyed.push_back({handoff_value(s.text), std::move(s)});
  std::ranges::stable_sort(keyed, [](const Keyed& a, const Keyed& b) {
    if (a.value != b.value) return a.value > b.value;
    return a.snippet.captured_at_ms > b.snippet.captured_at_ms;
  });
  snippets.clear();
  for (Keyed& k : keyed) snippets.push_back(std::move(k.snippet));
}

}  // namespace

vesk_store::Result<Prepared> prepare_since(vesk_store::StoreReader& store, const vesk_store::blocklist::Blocklist& rules,
                                           std::string_view question, std::int64_t now_ms, std::int64_t since_ms) {
  const bool working_on = is_working_on_question(question);
  auto found = VESK_TRY(
      store.search_snippets_in_window(working_on ? kWorkingOnQuery : question, kSearchLimit, since_ms, now_ms));
  std::erase_if(found, [&](const Snippet& s) { return s.captured_at_ms < since_ms || s.captured_at_ms > now_ms; });
  if (working_on) rank_for_handoff(found);

  Prepared out;
  std::unordered_set<std::string_view> taken_texts;
  // Snippets of one frame share its verdict: the provenance is read once per frame.
  std::unordered_map<std::int64_t, bool> verdicts;
  std::size_t total_chars = 0;
  for (const Snippet& s : found) {
    auto [verdict, first] = verdicts.try_emplace(s.frame_id.value, false);
    if (first) verdict->second = VESK_TRY(may_leave(store, rules, s.frame_id));
    if (!verdict->second) {
      out.withheld += 1;
      continue;
    }
    if (taken_texts.contains(s.text)) continue;
    total_chars += vesk_base::unicode::count_scalars(s.text);
    if (out.snippets.size() >= kSnippetCap || total_chars > kCharacterCap) break;
    taken_texts.insert(s.text);
    take(out, s.text, s.frame_id);
  }
  return out;
}

}  // namespace vesk_graph::ask
