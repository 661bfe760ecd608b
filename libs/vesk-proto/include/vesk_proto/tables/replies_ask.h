#pragma once
// The member tables of the replies to `ask` and their records. Included by the codec's users only:
// the public header keeps the type, and its includers do not pay for the table.

#include <tuple>

#include "vesk_proto/member.h"
#include "vesk_proto/replies_ask.h"
#include "vesk_proto/tables/records.h"

namespace vesk_server::proto {

constexpr auto AnswerInterpretation::members() {
  return std::tuple{
      required("text", &AnswerInterpretation::text),
      required("quote", &AnswerInterpretation::quote),
      required("frame_id", &AnswerInterpretation::frame_id),
  };
}

constexpr auto AnswerClaim::members() {
  return std::tuple{
      required("text", &AnswerClaim::text),
      required("frame_ids", &AnswerClaim::frame_ids),
      defaulted("alternatives", &AnswerClaim::alternatives).omitted_when_absent(),
  };
}

constexpr auto response_kinds::Ask::members() {
  return std::tuple{
      required("answer", &Ask::answer),
      optional("failure_code", &Ask::failure_code).omitted_when_absent(),
      defaulted("retryable", &Ask::retryable),
      optional("quota_reset_at", &Ask::quota_reset_at).omitted_when_absent(),
      defaulted("claims", &Ask::claims).omitted_when_absent(),
      required("sources", &Ask::sources),
      defaulted("evidence", &Ask::evidence).omitted_when_absent(),
      required("snippets_sent", &Ask::snippets_sent),
      required("snippets_blocked", &Ask::snippets_blocked),
      required("redacted_spans", &Ask::redacted_spans),
  };
}

constexpr auto response_kinds::ClaimCorrected::members() {
  return std::tuple{
      required("judgement", &ClaimCorrected::judgement),
      required("sources", &ClaimCorrected::sources),
      defaulted("memories", &ClaimCorrected::memories),
      defaulted("duplicate", &ClaimCorrected::duplicate),
      defaulted("source_frame_ids", &ClaimCorrected::source_frame_ids),
      defaulted("related_node_ids", &ClaimCorrected::related_node_ids),
      defaulted("related_relation_ids", &ClaimCorrected::related_relation_ids),
      defaulted("details_truncated", &ClaimCorrected::details_truncated),
  };
}

constexpr auto response_kinds::Renamed::members() {
  return std::tuple{
      required("node_id", &Renamed::node_id),
      required("label", &Renamed::label),
      required("sources", &Renamed::sources),
      defaulted("sources_truncated", &Renamed::sources_truncated),
      required("relations", &Renamed::relations),
  };
}

constexpr auto response_kinds::Dedupe::members() {
  return std::tuple{
      required("merged", &Dedupe::merged),
      required("pairs", &Dedupe::pairs),
      required("left_for_you", &Dedupe::left_for_you),
      required("stale", &Dedupe::stale),
  };
}

}  // namespace vesk_server::proto
