#pragma once
// The user message of an answer request: the question, the numbered snippets and the user's
// corrections, before redaction.

#include <string>

#include "vesk_answer/records.h"

namespace vesk_answer::hosted {

std::string user_message(const Ask& ask);

}  // namespace vesk_answer::hosted
