#pragma once
// Reading the plan out of the service's reply.

#include <expected>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "vesk_answer/planner/plan.h"

namespace vesk_answer::hosted {

// The plan of the reply's one plan_retrieval tool call, or the sentence for what is wrong with it.
std::expected<planner::Plan, std::string> parse_plan_response(const nlohmann::json& reply);

}  // namespace vesk_answer::hosted
