#pragma once
// The system prompts of the answer and plan requests, sent byte for byte as written here.

#include <string_view>

namespace vesk_answer::hosted::prompts {

extern const std::string_view answer;
extern const std::string_view planner;

}  // namespace vesk_answer::hosted::prompts
