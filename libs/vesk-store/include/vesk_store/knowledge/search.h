#pragma once
// Node search and screen-text snippet search over the trigram full-text indexes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vesk_types/ids.h"

namespace vesk_store::knowledge {

struct NodeSearchHits {
  // Live nodes whose label matched, each once, in first-seen order.
  std::vector<vesk_types::NodeId> label_ids;
  // Live nodes sighted on frames whose text matched, with the number of such frames; count
  // descending, then node id ascending.
  std::vector<std::pair<vesk_types::NodeId, std::int64_t>> text_hits;
  // The trimmed query was shorter than MIN_QUERY_CHARS; both lists are empty.
  bool query_too_short = false;
};

// A recognised line and the newest frame in the window on which it was seen.
struct Snippet {
  vesk_types::FrameId frame_id;
  std::string text;
  std::int64_t captured_at_ms = 0;

  friend bool operator==(const Snippet&, const Snippet&) = default;
};

// A trigram index cannot match fewer than three characters.
inline constexpr std::size_t MIN_QUERY_CHARS = 3;
inline constexpr std::size_t MAX_FTS_TERMS = 12;

// Words never used as terms, compared with the lowercased word.
inline constexpr std::array<std::string_view, 50> FTS_STOPWORDS = {
    "the",   "and",   "for",  "was",   "were",   "are",    "his",   "her",   "its",   "our",
    "you",   "your",  "what", "when",  "where",  "which",  "who",   "why",   "how",   "did",
    "does",  "done",  "can",  "could", "would",  "should", "will",  "with",  "from",  "that",
    "this",  "these", "those", "there", "then",  "than",   "into",  "onto",  "out",   "about",
    "have",  "has",   "had",  "not",   "但是",   "然后",    "什么",   "怎么",   "为什么", "的话",
};

// The text as one FTS5 string: inner double quotes doubled, one double quote on each side. Outside
// text goes into a MATCH expression only in this form, so it cannot change the query's syntax.
std::string quote_fts_string(std::string_view text);

// The terms of a question (already trimmed), each quoted as an FTS5 string, at most MAX_FTS_TERMS:
// its words of three or more characters that are not stop words, then trigrams of its ideographic
// runs, longest run first.
std::vector<std::string> fts_terms(std::string_view query);

}  // namespace vesk_store::knowledge
