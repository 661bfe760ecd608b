#pragma once
// Reading the answer service's reply: the rate-limit reset header, the structured answer text and
// the answer a body of a successful reply gives.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "vesk_answer/records.h"
#include "vesk_answer/redact.h"

namespace vesk_answer::hosted {

// A signed 64-bit decimal (an optional "+" or "-", then digits only); none for anything else.
std::optional<std::int64_t> reset_at(std::optional<std::string_view> header);

// The text of the first submit_cited_answer tool call, else the message's content; the failure
// when there is none or the answer was cut off.
std::expected<std::string, AnswerError> answer_text(const nlohmann::json& reply);

// The answer in the body of a reply with a success status, its claims checked against the
// snippets sent and the user's corrections; every way the body can be unusable is an AnswerError.
// The answer's outbound record is left for the caller to fill.
std::expected<Answer, AnswerError> answer_from_reply(std::string_view body, const Ask& ask,
                                                     const redact::Redacted& redacted);

// An unusable reply that did arrive with status 200, carrying the answerer's sentence.
AnswerError unusable(std::string_view sentence);

}  // namespace vesk_answer::hosted
