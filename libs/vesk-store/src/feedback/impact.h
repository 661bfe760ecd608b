#pragma once
// What a stored correction concerns, shared by the recording and its repeat.

#include <cstdint>

#include "vesk_sqlite/connection.h"
#include "vesk_store/error.h"
#include "vesk_store/feedback/claim_feedback.h"

namespace vesk_store::feedback_detail {

// The impact of the correction `feedback_id` as it is stored now.
Result<knowledge::ClaimFeedbackImpact> impact_of(vesk_sqlite::Connection& conn, std::int64_t feedback_id,
                                                 bool duplicate);

}  // namespace vesk_store::feedback_detail
