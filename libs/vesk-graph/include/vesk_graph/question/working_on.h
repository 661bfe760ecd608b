#pragma once
// Questions about what the user was working on: recognising them, the fixed search text they use,
// the filter against agent-terminal chrome and test code, and the hand-off value of a snippet.

#include <cstdint>
#include <string_view>

namespace vesk_graph::ask {

inline constexpr std::string_view kWorkingOnQuery =
    "objective implemented fixed completed next priority task todo state decision changed build tests";

bool is_working_on_question(std::string_view question);

// Whether a snippet survives the chrome and test-code filter.
bool passes_chrome_filter(std::string_view text);

// +3 per hand-off phrase, -2 per code marker, each counted once: from -14 to 27.
std::int32_t handoff_value(std::string_view text);

}  // namespace vesk_graph::ask
