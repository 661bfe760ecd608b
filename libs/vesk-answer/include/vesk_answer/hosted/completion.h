#pragma once
// The answer request's body and the reading of the JSON a model writes as its structured answer.

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "vesk_answer/hosted/config.h"

namespace vesk_answer::hosted {

// The chat-completions body of an answer request for the redacted user message: the system
// prompt, the message, and one forced tool, submit_cited_answer, whose arguments are the claims.
// As a std::map-backed value, every object writes its members in ascending byte order.
nlohmann::json completion_body(const Config& config, std::string_view redacted_user_message);

// The JSON value in a model's text: the trimmed text itself when it is an object; the content of
// a JSON string parsed again; else the span from the first "{" to the last "}" after it. A reader's
// description when none of these parses.
std::expected<nlohmann::json, std::string> structured_json(std::string_view text);

}  // namespace vesk_answer::hosted
