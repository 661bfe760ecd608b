#pragma once
// The member tables of the request ops. Included by the codec's users only: the public header keeps
// the type, and its includers do not pay for the table.

#include <tuple>

#include "vesk_proto/member.h"
#include "vesk_proto/request.h"
#include "vesk_proto/tables/work_scope_hint.h"

namespace vesk_server::proto {

constexpr auto request_ops::Top::members() { return std::tuple{defaulted("limit", &Top::limit)}; }

constexpr auto request_ops::Why::members() { return std::tuple{required("node_id", &Why::node_id)}; }

constexpr auto request_ops::Search::members() {
  return std::tuple{
      required("query", &Search::query),
      defaulted("limit", &Search::limit),
  };
}

constexpr auto request_ops::RouteDelivery::members() {
  return std::tuple{
      required("relevance_millis", &RouteDelivery::relevance_millis),
      required("minimum_relevance_millis", &RouteDelivery::minimum_relevance_millis),
      required("policy_available", &RouteDelivery::policy_available),
      required("policy_allows", &RouteDelivery::policy_allows),
      required("fresh", &RouteDelivery::fresh),
      required("muted", &RouteDelivery::muted),
      required("cooling_down", &RouteDelivery::cooling_down),
      required("within_budget", &RouteDelivery::within_budget),
      required("agent_can_act", &RouteDelivery::agent_can_act),
      required("requires_human", &RouteDelivery::requires_human),
      required("interruption_safe", &RouteDelivery::interruption_safe),
  };
}

constexpr auto request_ops::NextSemanticInterjection::members() {
  return std::tuple{
      required("interruption_safe", &NextSemanticInterjection::interruption_safe),
      defaulted("local_hour", &NextSemanticInterjection::local_hour),
  };
}

constexpr auto request_ops::Frame::members() { return std::tuple{required("frame_id", &Frame::frame_id)}; }

constexpr auto request_ops::Ask::members() { return std::tuple{required("question", &Ask::question)}; }

constexpr auto request_ops::Hello::members() { return std::tuple<>{}; }

constexpr auto request_ops::Watch::members() { return std::tuple<>{}; }

constexpr auto request_ops::Status::members() { return std::tuple<>{}; }

constexpr auto request_ops::SetCapture::members() {
  return std::tuple{
      required("paused", &SetCapture::paused),
      optional("until_ms", &SetCapture::until_ms),
  };
}

constexpr auto request_ops::SetInjection::members() {
  return std::tuple{
      required("enabled", &SetInjection::enabled),
      optional("until_ms", &SetInjection::until_ms),
  };
}

constexpr auto request_ops::SetDeliveryPolicy::members() {
  return std::tuple{
      required("human_enabled", &SetDeliveryPolicy::human_enabled),
      required("daily_limit", &SetDeliveryPolicy::daily_limit),
      required("retry_minutes", &SetDeliveryPolicy::retry_minutes),
      required("reopened_enabled", &SetDeliveryPolicy::reopened_enabled),
      optional("quiet_start_hour", &SetDeliveryPolicy::quiet_start_hour),
      optional("quiet_end_hour", &SetDeliveryPolicy::quiet_end_hour),
  };
}

constexpr auto request_ops::SetTier::members() {
  return std::tuple{
      required("name", &SetTier::name),
      required("enabled", &SetTier::enabled),
  };
}

constexpr auto request_ops::SetProviderCredential::members() {
  return std::tuple{
      required("service", &SetProviderCredential::service),
      required("secret", &SetProviderCredential::secret).secret(),
  };
}

constexpr auto request_ops::BlockApp::members() {
  return std::tuple{
      required("bundle_id", &BlockApp::bundle_id),
      optional("app_name", &BlockApp::app_name),
  };
}

constexpr auto request_ops::ForgetAppPreview::members() { return std::tuple{required("bundle_id", &ForgetAppPreview::bundle_id)}; }

constexpr auto request_ops::ForgetApp::members() { return std::tuple{required("bundle_id", &ForgetApp::bundle_id)}; }

constexpr auto request_ops::ForgetRulePreview::members() {
  return std::tuple{
      required("kind", &ForgetRulePreview::kind),
      required("value", &ForgetRulePreview::value),
  };
}

constexpr auto request_ops::ForgetRule::members() {
  return std::tuple{
      required("kind", &ForgetRule::kind),
      required("value", &ForgetRule::value),
  };
}

constexpr auto request_ops::AppBlocks::members() { return std::tuple<>{}; }

constexpr auto request_ops::UnblockApp::members() { return std::tuple{required("rule_id", &UnblockApp::rule_id)}; }

constexpr auto request_ops::WebsiteBlocks::members() { return std::tuple<>{}; }

constexpr auto request_ops::BlockWebsite::members() { return std::tuple{required("host", &BlockWebsite::host)}; }

constexpr auto request_ops::UnblockWebsite::members() { return std::tuple{required("rule_id", &UnblockWebsite::rule_id)}; }

constexpr auto request_ops::WindowTitleBlocks::members() { return std::tuple<>{}; }

constexpr auto request_ops::BlockWindowTitle::members() { return std::tuple{required("phrase", &BlockWindowTitle::phrase)}; }

constexpr auto request_ops::UnblockWindowTitle::members() { return std::tuple{required("rule_id", &UnblockWindowTitle::rule_id)}; }

constexpr auto request_ops::DeleteExpiredPixels::members() { return std::tuple<>{}; }

constexpr auto request_ops::ForgetSession::members() {
  return std::tuple{
      required("agent", &ForgetSession::agent),
      required("external_id", &ForgetSession::external_id),
  };
}

constexpr auto request_ops::RecordInterjectionOutcome::members() {
  return std::tuple{
      optional("node_id", &RecordInterjectionOutcome::node_id),
      required("item_kind", &RecordInterjectionOutcome::item_kind),
      required("outcome", &RecordInterjectionOutcome::outcome),
      optional("confidence", &RecordInterjectionOutcome::confidence),
      optional("sources", &RecordInterjectionOutcome::sources),
  };
}

constexpr auto request_ops::SetInterjectionKindStance::members() {
  return std::tuple{
      required("item_kind", &SetInterjectionKindStance::item_kind),
      optional("stance", &SetInterjectionKindStance::stance),
  };
}

constexpr auto request_ops::ResetInterjectionLearning::members() { return std::tuple<>{}; }

constexpr auto request_ops::InterjectionSignals::members() { return std::tuple{optional("since_ms", &InterjectionSignals::since_ms)}; }

constexpr auto request_ops::Proposals::members() { return std::tuple{defaulted("limit", &Proposals::limit)}; }

constexpr auto request_ops::Relations::members() { return std::tuple{required("node_id", &Relations::node_id)}; }

constexpr auto request_ops::RelationEvidence::members() { return std::tuple{required("edge_id", &RelationEvidence::edge_id)}; }

constexpr auto request_ops::ForgetEntityPreview::members() { return std::tuple{required("node_id", &ForgetEntityPreview::node_id)}; }

constexpr auto request_ops::ForgetEntity::members() { return std::tuple{required("node_id", &ForgetEntity::node_id)}; }

constexpr auto request_ops::Connections::members() { return std::tuple<>{}; }

constexpr auto request_ops::Profile::members() { return std::tuple<>{}; }

constexpr auto request_ops::JudgeMerge::members() {
  return std::tuple{
      required("proposal_id", &JudgeMerge::proposal_id),
      optional("keep", &JudgeMerge::keep).kept_in_array_form(),
  };
}

constexpr auto request_ops::RejectRelation::members() { return std::tuple{required("edge_id", &RejectRelation::edge_id)}; }

constexpr auto request_ops::CorrectClaim::members() {
  return std::tuple{
      required("claim_text", &CorrectClaim::claim_text),
      required("judgement", &CorrectClaim::judgement),
      defaulted("frame_ids", &CorrectClaim::frame_ids),
  };
}

constexpr auto request_ops::Dedupe::members() { return std::tuple{defaulted("apply", &Dedupe::apply)}; }

constexpr auto request_ops::Rename::members() {
  return std::tuple{
      required("node_id", &Rename::node_id),
      required("label", &Rename::label),
  };
}

constexpr auto request_ops::CompleteOnboarding::members() {
  return std::tuple{
      required("answer_generation", &CompleteOnboarding::answer_generation),
      defaulted("embeddings", &CompleteOnboarding::embeddings),
      defaulted("relations", &CompleteOnboarding::relations),
      defaulted("profile", &CompleteOnboarding::profile),
  };
}

constexpr auto request_ops::Inject::members() { return std::tuple{optional("scope", &Inject::scope).omitted_when_absent()}; }

constexpr auto request_ops::InspectContextPackage::members() { return std::tuple{required("package_id", &InspectContextPackage::package_id)}; }

constexpr auto request_ops::RecentDeliveries::members() { return std::tuple{defaulted("limit", &RecentDeliveries::limit)}; }

constexpr auto request_ops::AckInjection::members() { return std::tuple{required("package_id", &AckInjection::package_id)}; }

constexpr auto request_ops::RecordHumanOutcome::members() {
  return std::tuple{
      required("package_id", &RecordHumanOutcome::package_id),
      required("outcome", &RecordHumanOutcome::outcome),
  };
}

constexpr auto request_ops::RecordHumanDelivery::members() {
  return std::tuple{
      required("node_id", &RecordHumanDelivery::node_id),
      required("relevance_millis", &RecordHumanDelivery::relevance_millis),
      required("route", &RecordHumanDelivery::route),
      required("reason", &RecordHumanDelivery::reason),
  };
}

constexpr auto request_ops::PolicyStatus::members() { return std::tuple<>{}; }

constexpr auto request_ops::ResetLearnedPolicy::members() { return std::tuple<>{}; }

}  // namespace vesk_server::proto
