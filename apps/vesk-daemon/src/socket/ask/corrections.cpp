// Choosing the stored claim corrections that concern a question.
#include "socket/ask/corrections.h"

#include <algorithm>
#include <string>

#include "vesk_answer/hosted/corrections.h"

namespace vesk_daemon::socket::ask {

std::vector<vesk_answer::Correction> select_corrections(std::string_view question,
                                                        const vesk_graph::ask::Prepared& evidence,
                                                        std::span<const vesk_store::knowledge::ClaimFeedback> stored) {
  std::vector<vesk_answer::Correction> kept;
  for (const auto& feedback : stored) {
    // A "fact_wrong" judgement widens only the text that relevance is judged on. own_positions
    // still lists just the snippets from the feedback's own frames.
    const bool every_snippet = feedback.judgement == "fact_wrong";
    std::vector<std::size_t> own_positions;
    std::vector<std::string> relevant;
    for (std::size_t k = 0; k < evidence.snippets.size(); ++k) {
      // A position beyond snippet_frames counts as not its own. For example, snippets from frames
      // [3, 8, 3] and feedback frames {3} give own positions [0, 2].
      const bool own = k < evidence.snippet_frames.size() &&
                       std::ranges::find(feedback.source_frame_ids, evidence.snippet_frames[k]) !=
                           feedback.source_frame_ids.end();
      if (own) own_positions.push_back(k);
      if (own || every_snippet) relevant.push_back(evidence.snippets[k]);
    }
    // correction_relevant alone decides whether a correction is kept. A kept correction's cutoff
    // is the feedback's creation time.
    if (!vesk_answer::hosted::correction_relevant(question, relevant, feedback.claim_text)) continue;
    kept.push_back(vesk_answer::Correction{.feedback_id = feedback.id,
                                           .kind = feedback.judgement,
                                           .claim = feedback.claim_text,
                                           .rejected_sources = std::move(own_positions),
                                           .cutoff_ms = feedback.created_at_ms});
  }
  return kept;
}

}  // namespace vesk_daemon::socket::ask
