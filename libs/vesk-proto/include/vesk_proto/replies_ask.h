#pragma once
// Replies to asking a question, correcting a claim, renaming an entity and the duplicate
// clean-up, with the records only they carry and the fixed outcomes of a failed question.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vesk_proto/claim_judgement.h"
#include "vesk_proto/records.h"

namespace vesk_server::proto {

// One alternative reading of a claim, with the words of the snippet it rests on.
struct AnswerInterpretation {
  static constexpr std::string_view record_name = "AnswerInterpretation";
  std::string text;
  std::string quote;
  std::int64_t frame_id = 0;
  static constexpr auto members();
  bool operator==(const AnswerInterpretation&) const = default;
};

// One cited sentence of an answer: the frames its snippets came from, ascending, no repeats.
struct AnswerClaim {
  static constexpr std::string_view record_name = "AnswerClaim";
  std::string text;
  std::vector<std::int64_t> frame_ids;
  std::vector<AnswerInterpretation> alternatives;
  static constexpr auto members();
  bool operator==(const AnswerClaim&) const = default;
};

// Why a question got no model answer: the machine-readable code, whether asking again may help,
// and the sentence shown in place of an answer.
struct AskFailure {
  std::string_view code;
  bool retryable = false;
  std::string_view answer;
};

namespace ask_failure {
// Setup is unfinished; nothing leaves the machine.
inline constexpr AskFailure kSetupRequired{
    "setup_required", false,
    "Finish setting up vesk first. Until then your question stays on this machine \u2014 nothing is sent to a "
    "model, because you have not been shown what would be sent."};
// The answer switch is off, or the answerer says answering is not enabled.
inline constexpr AskFailure kAnswerDisabled{
    "answer_disabled", false, "Answer generation is off. Search still works, and so do the agent surfaces."};
// No managed answerer existed when the question was planned.
inline constexpr AskFailure kServiceNotReady{"service_not_ready", true,
                                             "Vesk Answers is unavailable. Please try again."};
// The answerer made for the question is the unconfigured one: asking again will not help.
inline constexpr AskFailure kServiceNotConfigured{
    "service_not_ready", false,
    "Vesk Answers is not available for this installation yet. Answer access is provided by Vesk; no "
    "model-provider API key is needed."};
inline constexpr AskFailure kPlanningFailed{"planning_failed", true,
                                            "I couldn\u2019t work out which information to check. Please try again."};
// The request failed without an HTTP status.
inline constexpr AskFailure kServiceUnreachable{
    "service_unreachable", true, "The answer service could not be reached. Your memory is intact and local."};
// HTTP 401 or 403.
inline constexpr AskFailure kAccessExpired{"access_expired", false, "Your Vesk answer access needs to be renewed."};
// HTTP 413.
inline constexpr AskFailure kRequestTooLarge{
    "request_too_large", false,
    "That question needs more screen context than the service accepts. Try a narrower question."};
// HTTP 429; the reply carries the service's reset time when it gave one.
inline constexpr AskFailure kQuotaExceeded{"quota_exceeded", false,
                                           "This device has used its answer quota for the current window."};
// HTTP 503.
inline constexpr AskFailure kUpstreamBusy{"upstream_busy", true, "The answer model is temporarily busy."};
// HTTP 504.
inline constexpr AskFailure kUpstreamTimeout{"upstream_timeout", true, "The answer model took too long to respond."};
// Any other HTTP status from 500 to 599.
inline constexpr AskFailure kUpstreamFailure{"upstream_failure", true,
                                             "The answer service failed before it could answer."};
// HTTP 200, but nothing usable came back.
inline constexpr AskFailure kInvalidResponse{"invalid_response", true,
                                             "The answer model returned a response vesk could not safely use."};
// Any other HTTP status.
inline constexpr AskFailure kRequestRefused{"request_refused", false, "The answer service refused this request."};
}  // namespace ask_failure

// The `state` of the `ok` that answers a rename to the name the entity already has.
inline constexpr std::string_view kRenameUnchanged = "unchanged";

// The rules that settle a duplicate pair in `dedupe`.
inline constexpr std::string_view kDedupeTruncated = "one is the other, cut off";
inline constexpr std::string_view kDedupeOcrConfusion = "differ only by characters OCR confuses";

namespace response_kinds {

// The answer to a question: answered (claims and evidence), explained (a sentence composed on the
// machine) or failed (`failure_code` set).
struct Ask {
  static constexpr std::string_view wire = "ask", variant = "Ask";
  std::string answer;
  std::optional<std::string> failure_code;
  bool retryable = false;
  std::optional<std::int64_t> quota_reset_at;  // seconds since the epoch, as the service sent it
  std::vector<AnswerClaim> claims;
  std::vector<RankedNode> sources;
  std::vector<Source> evidence;
  std::uint64_t snippets_sent = 0;
  std::uint64_t snippets_blocked = 0;
  std::uint64_t redacted_spans = 0;
  static constexpr auto members();
  bool operator==(const Ask&) const = default;

  // A failed question: its code, sentence and retry flag; lists empty, nothing sent.
  static Ask failed(const AskFailure& failure, std::uint64_t snippets_blocked = 0,
                    std::optional<std::int64_t> quota_reset_at = std::nullopt) {
    Ask a;
    a.answer = std::string(failure.answer);
    a.failure_code = std::string(failure.code);
    a.retryable = failure.retryable;
    a.quota_reset_at = quota_reset_at;
    a.snippets_blocked = snippets_blocked;
    return a;
  }
  // A reply composed on the machine without a model answer.
  static Ask explained(std::string answer, std::uint64_t snippets_blocked = 0) {
    Ask a;
    a.answer = std::move(answer);
    a.snippets_blocked = snippets_blocked;
    return a;
  }
};

// The receipt of a claim correction and the memories that share its evidence.
struct ClaimCorrected {
  static constexpr std::string_view wire = "claim_corrected", variant = "ClaimCorrected";
  ClaimJudgement judgement = ClaimJudgement::FactWrong;
  std::uint64_t sources = 0;
  std::uint64_t memories = 0;
  bool duplicate = false;
  std::vector<std::int64_t> source_frame_ids;
  std::vector<std::int64_t> related_node_ids;
  std::vector<std::int64_t> related_relation_ids;
  bool details_truncated = false;
  static constexpr auto members();
  bool operator==(const ClaimCorrected&) const = default;
};

// An entity that took its new name, with what its page shows.
struct Renamed {
  static constexpr std::string_view wire = "renamed", variant = "Renamed";
  std::int64_t node_id = 0;
  std::string label;  // the new name exactly as the request gave it
  std::uint64_t sources = 0;
  bool sources_truncated = false;
  std::uint64_t relations = 0;
  static constexpr auto members();
  bool operator==(const Renamed&) const = default;
};

// One duplicate clean-up pass: [kept label, merged label, rule] per settled proposal.
struct Dedupe {
  static constexpr std::string_view wire = "dedupe", variant = "Dedupe";
  std::uint64_t merged = 0;
  std::vector<std::tuple<std::string, std::string, std::string>> pairs;
  std::uint64_t left_for_you = 0;
  std::uint64_t stale = 0;
  static constexpr auto members();
  bool operator==(const Dedupe&) const = default;
};

}  // namespace response_kinds
}  // namespace vesk_server::proto
