// The mutations of the main database that travel to the main loop, its only writer.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "vesk_daemon/package_write.h"
#include "vesk_proto/request.h"
#include "vesk_proto/work_scope_hint.h"

namespace vesk_daemon {

// The reply to a write that no executor serves yet.
inline constexpr std::string_view kWriteNotServedYet = "this daemon does not execute writes yet";

namespace write_ops {

using Request = vesk_server::proto::Request;

// A package an agent was served; large, so it travels in its own allocation.
struct PersistPackage {
  std::unique_ptr<PackageWrite> package;
};
// The agent said it received a package.
struct ConfirmAgentDelivery {
  std::string package_id;
};
// Who established a work scope.
enum class ScopeActor : std::uint8_t { agent, user };
inline constexpr std::string_view actor_text(ScopeActor actor) {
  return actor == ScopeActor::agent ? "agent" : "user";
}
struct EstablishWorkScope {
  vesk_server::proto::WorkScopeHint hint;
  std::string stable_key;
  ScopeActor actor = ScopeActor::agent;
};
// A person's outcome for a delivered package, for one transition of it or for none.
struct RecordDeliveryOutcome {
  std::optional<std::int64_t> transition_id;
  std::string package_id;
  std::string outcome;
  // Always "human": only a person records these.
  std::string_view actor = "human";
};

// The writes that carry exactly their request's members are the request records themselves.
using RecordInterjectionOutcome = Request::RecordInterjectionOutcome;
using SetInterjectionKindStance = Request::SetInterjectionKindStance;
using ForgetRule = Request::ForgetRule;
using ResetInterjectionLearning = Request::ResetInterjectionLearning;
using SetProviderCredential = Request::SetProviderCredential;
using SetCapture = Request::SetCapture;
using SetInjection = Request::SetInjection;
using SetDeliveryPolicy = Request::SetDeliveryPolicy;
using SetTier = Request::SetTier;
using BlockApp = Request::BlockApp;
using ForgetApp = Request::ForgetApp;
using UnblockApp = Request::UnblockApp;
using BlockWebsite = Request::BlockWebsite;
using UnblockWebsite = Request::UnblockWebsite;
using BlockWindowTitle = Request::BlockWindowTitle;
using UnblockWindowTitle = Request::UnblockWindowTitle;
using DeleteExpiredPixels = Request::DeleteExpiredPixels;
using ForgetEntity = Request::ForgetEntity;
using ForgetSession = Request::ForgetSession;
using JudgeMerge = Request::JudgeMerge;
using RejectRelation = Request::RejectRelation;
using CorrectClaim = Request::CorrectClaim;
using Rename = Request::Rename;
using Dedupe = Request::Dedupe;
using CompleteOnboarding = Request::CompleteOnboarding;

}  // namespace write_ops

// One mutation, in the order of the write table.
using WriteOp = std::variant<
    write_ops::PersistPackage, write_ops::ConfirmAgentDelivery, write_ops::RecordInterjectionOutcome,
    write_ops::SetInterjectionKindStance, write_ops::ForgetRule, write_ops::ResetInterjectionLearning,
    write_ops::SetProviderCredential, write_ops::EstablishWorkScope, write_ops::SetCapture, write_ops::SetInjection,
    write_ops::SetDeliveryPolicy, write_ops::SetTier, write_ops::BlockApp, write_ops::ForgetApp,
    write_ops::UnblockApp, write_ops::BlockWebsite, write_ops::UnblockWebsite, write_ops::BlockWindowTitle,
    write_ops::UnblockWindowTitle, write_ops::DeleteExpiredPixels, write_ops::ForgetEntity, write_ops::ForgetSession,
    write_ops::JudgeMerge, write_ops::RejectRelation, write_ops::CorrectClaim, write_ops::Rename, write_ops::Dedupe,
    write_ops::CompleteOnboarding, write_ops::RecordDeliveryOutcome>;

// Whether a request is itself a write: it is sent to the main loop unchanged.
template <class T>
inline constexpr bool is_request_write = requires(T op) { WriteOp{std::move(op)}; };

}  // namespace vesk_daemon
