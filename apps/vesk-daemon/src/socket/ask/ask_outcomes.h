// The replies of a question that no model answers: the failures of the answer service, the tools
// answered with a fixed sentence, and the sentences for evidence that came up empty.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "vesk_answer/planner/plan.h"
#include "vesk_answer/records.h"
#include "vesk_proto/response.h"

namespace vesk_daemon::socket::ask {

using AskReply = vesk_server::proto::Response::Ask;

inline constexpr std::string_view kNoComparablePair =
    "I need both a readable capture from the last minute and matching earlier evidence to compare those "
    "incidents. I don\u2019t have both, so I can\u2019t tell whether they share a cause.";
inline constexpr std::string_view kNoAppActivity =
    "I don\u2019t have enough recorded app activity from the requested period to compare your apps yet.";
inline constexpr std::string_view kAllWithheld =
    "Everything matching that is covered by a blocklist rule, so there is nothing I can use to answer.";
inline constexpr std::string_view kNoCurrentScreen =
    "I don\u2019t have a readable screen capture from the last minute. I won\u2019t use older captures to describe "
    "your screen now.";
inline constexpr std::string_view kNothingInPeriod =
    "I couldn\u2019t find matching recorded information in that period. That doesn\u2019t mean it never happened.";

// The sentence of a tool that is answered without evidence or a model; none for the tools that
// gather evidence (current_screen, current_and_memory, memory) or count apps (app_frequency).
std::optional<std::string_view> fixed_reply(vesk_answer::planner::Tool tool);

// The reply to a failed answer. `sent` is the number of snippets that left the machine with the
// request (none when the answerer refused before sending); an HTTP refusal is also written to
// standard error with its status and category.
AskReply failed_answer(const vesk_answer::AnswerError& error, std::uint64_t blocked, std::uint64_t sent);

// Whether the failure happened after the request was handed to the network, so that its snippets
// may have left the machine.
bool left_the_machine(const vesk_answer::AnswerError& error);

}  // namespace vesk_daemon::socket::ask
