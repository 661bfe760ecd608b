// Choosing the user's stored claim corrections that concern a question and its evidence.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "vesk_answer/records.h"
#include "vesk_graph/question/prepared.h"
#include "vesk_store/feedback/claim_feedback.h"

namespace vesk_daemon::socket::ask {

// The corrections to send with the question, in the order read. A "fact_wrong" correction is
// judged against every snippet, any other only against the snippets of its own frames; each kept
// one rejects every snippet position whose frame it names.
std::vector<vesk_answer::Correction> select_corrections(std::string_view question,
                                                        const vesk_graph::ask::Prepared& evidence,
                                                        std::span<const vesk_store::knowledge::ClaimFeedback> stored);

}  // namespace vesk_daemon::socket::ask
