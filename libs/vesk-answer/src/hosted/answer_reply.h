#pragma once
// Reading the answer service's reply: the rate-limit reset header and the structured answer text.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "vesk_answer/records.h"

namespace vesk_answer::hosted {

// A signed 64-bit decimal (an optional "+" or "-", then digits only); none for anything else.
std::optional<std::int64_t> reset_at(std::optional<std::string_view> header);

// The text of the first submit_cited_answer tool call, else the message's content; the failure
// when there is none or the answer was cut off.
std::expected<std::string, AnswerError> answer_text(const nlohmann::json& reply);

// An unusable reply that did arrive with status 200, carrying the answerer's sentence.
AnswerError unusable(std::string_view sentence);

}  // namespace vesk_answer::hosted
