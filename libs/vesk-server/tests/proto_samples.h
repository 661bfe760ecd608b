#pragma once
// One request of every op, with every member set away from its default, for round trips.

#include <cmath>
#include <limits>
#include <vector>

#include "vesk_server/proto/request.h"
#include "vesk_server/proto/response.h"

namespace proto_samples {

using vesk_server::proto::ClaimJudgement;
using vesk_server::proto::Request;
using vesk_server::proto::Response;
using vesk_server::proto::WorkScopeHint;

inline std::vector<Request> every_request() {
  using R = Request;
  return {
      R::Top{7},
      R::Why{std::numeric_limits<std::int64_t>::min()},
      R::Search{"tab\there \"quoted\" é", 3},
      R::RouteDelivery{65535, 500, true, true, true, false, false, true, true, false, true},
      R::NextSemanticInterjection{true, 200},
      R::Frame{42},
      R::Ask{"what was I doing\nyesterday?"},
      R::Hello{},
      R::Watch{},
      R::Status{},
      R::SetCapture{true, 1700000000000},
      R::SetInjection{false, -5},
      R::SetDeliveryPolicy{true, 255, 65535, false, 22, 7},
      R::SetTier{"profile", true},
      R::SetProviderCredential{"relate", "sk-ant-0123456789"},
      R::BlockApp{"com.example.app", "Example"},
      R::ForgetAppPreview{"com.example.app"},
      R::ForgetApp{"com.example.app"},
      R::ForgetRulePreview{"url_host", "example.com"},
      R::ForgetRule{"window_title_substr", "secret plans"},
      R::AppBlocks{},
      R::UnblockApp{-3},
      R::WebsiteBlocks{},
      R::BlockWebsite{"Example.COM"},
      R::UnblockWebsite{9},
      R::WindowTitleBlocks{},
      R::BlockWindowTitle{"payroll"},
      R::UnblockWindowTitle{10},
      R::DeleteExpiredPixels{},
      R::ForgetSession{"codex", "abc-123"},
      R::RecordInterjectionOutcome{5, "decision", "held_back", 0.25, 3},
      R::SetInterjectionKindStance{"task", "muted"},
      R::ResetInterjectionLearning{},
      R::InterjectionSignals{1234},
      R::Proposals{0},
      R::Relations{11},
      R::RelationEvidence{12},
      R::ForgetEntityPreview{13},
      R::ForgetEntity{14},
      R::Connections{},
      R::Profile{},
      R::JudgeMerge{3, 4},
      R::RejectRelation{15},
      R::CorrectClaim{"the build is green", ClaimJudgement::SourceUnsupported, {4, -5, 6}},
      R::Dedupe{true},
      R::Rename{16, "vesk"},
      R::CompleteOnboarding{true, false, false, false},
      R::Inject{WorkScopeHint{"claude-code", "s-1", "/home/u/src", "fix the build", 21, std::nullopt}},
      R::InspectContextPackage{"pkg-1"},
      R::RecentDeliveries{200},
      R::AckInjection{"pkg-2"},
      R::RecordHumanOutcome{"pkg-3", "opened"},
      R::RecordHumanDelivery{17, -1, "human", "interrupted_human"},
      R::PolicyStatus{},
      R::ResetLearnedPolicy{},
  };
}

// Requests whose members are all absent or at their defaults.
inline std::vector<Request> sparse_requests() {
  using R = Request;
  return {
      R::Top{},
      R::SetCapture{false, std::nullopt},
      R::SetDeliveryPolicy{false, 0, 0, false, std::nullopt, std::nullopt},
      R::BlockApp{"", std::nullopt},
      R::RecordInterjectionOutcome{std::nullopt, "", "", std::nullopt, std::nullopt},
      R::SetInterjectionKindStance{"", std::nullopt},
      R::InterjectionSignals{std::nullopt},
      R::JudgeMerge{3, std::nullopt},
      R::CorrectClaim{"", ClaimJudgement::Stale, {}},
      R::Dedupe{},
      R::Inject{},
      R::Inject{WorkScopeHint{}},
      R::Inject{WorkScopeHint{std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, -9}},
  };
}

inline std::vector<Response> every_response() {
  return {
      Response::ok(),
      Response::ok("delivery policy updated"),
      Response::hello(true),
      Response::hello(false),
      Response{Response::Hello{0, "", true}},
      Response::error("that proposal has already been decided"),
      Response::error(""),
      Response::error("line\nbreak \"quoted\" \x01 é"),
  };
}

}  // namespace proto_samples
