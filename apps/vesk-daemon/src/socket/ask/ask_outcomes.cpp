// The replies of a question that no model answers.
#include "socket/ask/ask_outcomes.h"

#include <fmt/format.h>

#include <variant>

#include "vesk_daemon/status_line.h"
#include "vesk_proto/replies_ask.h"

namespace vesk_daemon::socket::ask {
namespace {

using vesk_answer::planner::Tool;
namespace failure = vesk_server::proto::ask_failure;

const vesk_server::proto::AskFailure& by_status(std::uint16_t status) {
  // Order matters here: 503 and 504 are matched before the general 500 to 599 range. Any other
  // status, such as 400 or 404, falls through to kRequestRefused.
  if (status == 401 || status == 403) return failure::kAccessExpired;
  if (status == 413) return failure::kRequestTooLarge;
  if (status == 429) return failure::kQuotaExceeded;
  if (status == 503) return failure::kUpstreamBusy;
  if (status == 504) return failure::kUpstreamTimeout;
  if (status >= 500 && status <= 599) return failure::kUpstreamFailure;
  // The reply came, but could not be used.
  if (status == 200) return failure::kInvalidResponse;
  return failure::kRequestRefused;
}

}  // namespace

std::optional<std::string_view> fixed_reply(Tool tool) {
  // The four tools returning none are the ones gather goes on to handle, with counted apps or
  // prepared evidence.
  switch (tool) {
    case Tool::work_state:
      return "I can\u2019t reliably identify the current blockers or priorities yet. I need up-to-date task status "
             "and dependencies; older mentions may already be resolved.";
    case Tool::message_frequency:
      return "I don\u2019t have message counts yet, so I can\u2019t reliably tell who you text most. Seeing a "
             "conversation on screen doesn\u2019t tell me how many messages you sent.";
    case Tool::agent_history:
      return "I can\u2019t reliably compare those agent sessions yet. I need their latest status and handoff "
             "records.";
    case Tool::team_precedent:
      return "I don\u2019t have shared team history available here yet. I need that history and measured outcomes "
             "to identify a proven workflow or say how much time it saved.";
    case Tool::attention_history:
      return "I can\u2019t reliably measure that yet. I need linked interruption and outcome records to tell "
             "whether a warning helped or my timing improved.";
    case Tool::delivery_audit:
      return "I can\u2019t look up that delivery record here yet. Check the agent handoff history to see what was "
             "actually shared; a new summary would not prove what was delivered.";
    case Tool::correction_audit:
      return "I need the specific answer and its saved corrections to check that. Open Details & corrections on "
             "that answer; I can\u2019t audit an unspecified previous answer from this question alone.";
    case Tool::privacy:
      return "I won\u2019t retrieve content covered by your current exclusions. You can review those exclusions in "
             "Settings.";
    case Tool::unsupported:
      return "I can look up recorded memories, check a recent screen capture, or compare app snapshots over a "
             "rolling period. Please name the topic or use a period such as the last 24 hours or 7 days. I don\u2019t "
             "have message counts or time-spent totals yet.";
    case Tool::current_screen:
    case Tool::current_and_memory:
    case Tool::memory:
    case Tool::app_frequency:
      return std::nullopt;
  }
  // This is reached only by a value outside the listed enumerators.
  return std::nullopt;
}

bool left_the_machine(const vesk_answer::AnswerError& error) {
  // Not enabled and unconfigured refuse before anything is sent; any other failure comes from a
  // request that was handed to the network, and the service may have read it.
  return std::holds_alternative<vesk_answer::AnswerError::Http>(error.value) ||
         std::holds_alternative<vesk_answer::AnswerError::Other>(error.value);
}

AskReply failed_answer(const vesk_answer::AnswerError& error, std::uint64_t blocked, std::uint64_t sent) {
  // Every error keeps the blocked count. The final branch covers every other alternative and reads
  // status, category and reset_at from it.
  AskReply reply = std::visit(
      [&]<class E>(const E& e) -> AskReply {
        if constexpr (std::is_same_v<E, vesk_answer::AnswerError::NotEnabled>) {
          return AskReply::failed(failure::kAnswerDisabled, blocked);
        } else if constexpr (std::is_same_v<E, vesk_answer::AnswerError::Unconfigured>) {
          return AskReply::failed(failure::kServiceNotConfigured, blocked);
        } else if constexpr (std::is_same_v<E, vesk_answer::AnswerError::Other>) {
          return AskReply::failed(failure::kServiceUnreachable, blocked);
        } else {
          write_stderr_locked(
              fmt::format("[veskd] answer provider refused: status {}, category {}\n", e.status, e.category));
          const auto& row = by_status(e.status);
          // The reset time is passed on only when the status maps to the quota row (429), which is
          // checked by the row's address.
          return AskReply::failed(row, blocked, &row == &failure::kQuotaExceeded ? e.reset_at : std::nullopt);
        }
      },
      error.value);
  // Snippets are reported as sent only for the two failures after the request reached the network.
  // A refusal before sending reports 0.
  reply.snippets_sent = left_the_machine(error) ? sent : 0;
  return reply;
}

}  // namespace vesk_daemon::socket::ask
