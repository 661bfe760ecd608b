#pragma once
// The member tables of the delivery replies and their records. Included by the codec's users only:
// the public header keeps the type, and its includers do not pay for the table.

#include <tuple>

#include "vesk_proto/member.h"
#include "vesk_proto/replies_delivery.h"
#include "vesk_proto/tables/records.h"

namespace vesk_server::proto {

constexpr auto response_kinds::InterjectionSignals::members() {
  return std::tuple{
      required("counts", &InterjectionSignals::counts),
      required("shown_today", &InterjectionSignals::shown_today),
      required("stances", &InterjectionSignals::stances),
      required("held_back", &InterjectionSignals::held_back),
  };
}

constexpr auto response_kinds::DeliveryDecision::members() {
  return std::tuple{
      required("route", &DeliveryDecision::route),
      required("reason", &DeliveryDecision::reason),
  };
}

constexpr auto response_kinds::SemanticInterjection::members() {
  return std::tuple{
      optional("node_id", &SemanticInterjection::node_id).omitted_when_absent().kept_in_array_form(),
      optional("label", &SemanticInterjection::label).omitted_when_absent().kept_in_array_form(),
      optional("transition", &SemanticInterjection::transition).omitted_when_absent().kept_in_array_form(),
      optional("package_id", &SemanticInterjection::package_id).omitted_when_absent(),
      optional("state_class", &SemanticInterjection::state_class).omitted_when_absent(),
      defaulted("unavailable", &SemanticInterjection::unavailable),
  };
}

constexpr auto response_kinds::Inject::members() {
  return std::tuple{
      required("enabled", &Inject::enabled),
      optional("body", &Inject::body).omitted_when_absent(),
      required("tokens", &Inject::tokens),
      required("included", &Inject::included),
      required("withheld", &Inject::withheld),
      optional("package_id", &Inject::package_id).omitted_when_absent(),
  };
}

constexpr auto response_kinds::RecentDeliveries::members() { return std::tuple{required("deliveries", &RecentDeliveries::deliveries)}; }

constexpr auto response_kinds::ContextPackage::members() {
  using C = ContextPackage;
  return std::tuple{
      required("package_id", &C::package_id),
      required("scope_key_hash", &C::scope_key_hash),
      required("compiler_version", &C::compiler_version),
      required("policy_version", &C::policy_version),
      required("created_at_ms", &C::created_at_ms),
      optional("expires_at_ms", &C::expires_at_ms),
      required("token_cost", &C::token_cost),
      required("node_ids", &C::node_ids),
      required("state_ids", &C::state_ids),
      required("frame_ids", &C::frame_ids),
      required("message_ids", &C::message_ids),
      required("sighting_ids", &C::sighting_ids),
      required("contradiction_ids", &C::contradiction_ids),
      required("transition_ids", &C::transition_ids),
      required("omissions", &C::omissions),
      required("deliveries", &C::deliveries),
      defaulted("outcomes", &C::outcomes),
      defaulted("receipts", &C::receipts),
  };
}

constexpr auto response_kinds::PolicyStatus::members() {
  return std::tuple{
      required("policy_version", &PolicyStatus::policy_version),
      required("params", &PolicyStatus::params),
  };
}

constexpr auto response_kinds::HumanDelivery::members() {
  return std::tuple{optional("package_id", &HumanDelivery::package_id).kept_in_array_form()};
}

}  // namespace vesk_server::proto
