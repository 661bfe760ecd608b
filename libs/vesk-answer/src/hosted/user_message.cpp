// Numbering the snippets and writing the corrections for the model.

#include "user_message.h"

#include <fmt/format.h>

namespace vesk_answer::hosted {

// Snippets are numbered from 1, and rejected sources are written plus one, so both use the same
// numbering. The corrections section is left out when there are none. The question is inserted as
// given.
std::string user_message(const Ask& ask) {
  std::string out = "Question: " + ask.question + "\n\nScreen snippets:\n";
  for (std::size_t k = 0; k < ask.snippets.size(); ++k) {
    if (k > 0) out += '\n';
    // A missing capture time shows as 0.
    const std::int64_t at = k < ask.captured_at_ms.size() ? ask.captured_at_ms[k] : 0;
    out += fmt::format("[{} captured_at_ms={}] ", k + 1, at);
    out += ask.snippets[k];
  }
  if (!ask.corrections.empty()) {
    out += "\n\nUser corrections:\n";
    for (std::size_t i = 0; i < ask.corrections.size(); ++i) {
      const Correction& c = ask.corrections[i];
      if (i > 0) out += '\n';
      std::string rejected;
      for (std::size_t j = 0; j < c.rejected_sources.size(); ++j)
        rejected += fmt::format("{}{}", j > 0 ? "," : "", c.rejected_sources[j] + 1);
      out += fmt::format("- feedback {} [{}] claim={} rejected_sources=[{}] cutoff_ms={}", c.feedback_id, c.kind,
                         c.claim, rejected, c.cutoff_ms);
    }
  }
  return out;
}

}  // namespace vesk_answer::hosted
