#pragma once
// One request of every op, with every member set away from its default, for round trips.

#include <cmath>
#include <limits>
#include <vector>

#include "vesk_proto/request.h"
#include "vesk_proto/response.h"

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

// Records with every member set away from its default.
inline vesk_server::proto::RankedNode ranked_node() {
  return {42, "file", "main.rs", 1.5, true, 64, true, 1700000000123, 3};
}
inline vesk_server::proto::Source source() {
  return {-7, 1700000000000, "com.apple.Safari", "Safari", "Pull request #12", "https://example.com/pr/12"};
}
inline vesk_server::proto::RelatedEdge related_edge() {
  return {9, 10, "vesk", "owned by", true, 4, 1700000000001, "relations-hosted-2", "repo", 12};
}
inline vesk_server::proto::MergeProposal merge_proposal() {
  return {5, "person", 3, 8, "Ada", 10, "ada", 2, "alias"};
}
inline vesk_server::proto::TextLine text_line() { return {"fn main() {", 0.125, 0.5, 0.25, 0.0625}; }
inline vesk_server::proto::HeldBackItem held_back_item() {
  return {11, "decision", "ship friday", 0.75, 4, 1700000000002};
}
inline vesk_server::proto::AnswerClaim answer_claim() {
  return {"The build broke on Tuesday.", {3, 7}, {{"The build was red", "build failed", 3}}};
}

// One reply of every kind with every member set (and each omitted member present), then the
// sparse shapes: absent optionals, empty lists, defaults.
inline std::vector<Response> every_response() {
  using vesk_server::proto::AppBlockRule;
  using vesk_server::proto::CliStatus;
  using vesk_server::proto::TierState;
  using vesk_server::proto::WebsiteBlockRule;
  using vesk_server::proto::WindowTitleBlockRule;
  using R = Response;
  return {
      R::Top{{ranked_node(), {1, "repo", "vesk", 0.0, false, 0, false, 0, 0}}},
      R::InterjectionSignals{{{"shown", 3}, {"held_back", 1}}, 2, {{"task", "muted"}}, {held_back_item()}},
      R::Proposals{{merge_proposal()}},
      R::ForgetEntityPreview{{1, 2, 3, 4, 5, 6, 7, -1}, 13},
      R::Relations{14, {related_edge()}, "found", 41},
      R::Connections{{{"Claude Code", true, false, "'/opt/vesk/vesk-daemon' install --apply --agent claude"},
                      {"Cursor", false, false, ""}}},
      R::Profile{"Works on vesk.", 1700000000003, 12, 2},
      Response::ok(),
      Response::ok("delivery policy updated"),
      R::Renamed{15, " Vesk ", 64, true, 3},
      R::ClaimCorrected{ClaimJudgement::Stale, 150, 4, true, {1, 2}, {3}, {4}, true},
      R::RelationEvidence{"vesk owned_by ada", {1, 2, 3}, 150},
      R::Why{16, 100, 1600000000000, "vesk", {source()}},
      R::Frame{17, 1700000000004, "Terminal", "com.apple.Terminal", "zsh", "file:///tmp/x", "/frames/1/2.heic",
               "budget", 1702592000004, {text_line()}},
      R::Ask{"It broke on Tuesday.", "quota_exceeded", true, 1700000000, {answer_claim()}, {ranked_node()},
             {source()}, 4, 2, 1},
      R::Search{{ranked_node()}, true},
      R::DeliveryDecision{"hold", "held_cooldown"},
      R::SemanticInterjection{18, "ship friday", "reopened", "ctx_ab", "commitment", true},
      Response::hello(true),
      Response::hello(false),
      R::Hello{0, "", true},
      R::Capture{true, 2, "resumed", true},
      R::Status{true, true, true, false, 2, 1843200000, -1, 48210, 3912, {"paused by user", "idle"},
                {{"unchanged", 812}, {"secure_field", 3}}, 5.4375, true, 1700000000005, 30, 1702592000000, 4, 4096,
                57, true, 1, 73, false, 0, 15, false, 22, 7, 1700000000006,
                {{"answers", true, true}, {"embeddings", true, false}, {"relations", false, false},
                 {"profile", true, true}}},
      R::Inject{true, "## Context\n- vesk", 9, 2, 1, "ctx_cd"},
      R::RecentDeliveries{{{"ctx_ef", "agent", 1700000000007, 12, 300, 5, 2}}},
      R::ContextPackage{"ctx_ef", std::string(64, 'a'), "context-v1+0123456789ab", "delivery-v1+base", 1700000000008,
                        1702592000008, 300, {1}, {2}, {3}, {4}, {5}, {6}, {7}, {{"budget", 2}},
                        {{"agent", 12, 1700000000009}}, {{"agent", "used", 1700000000010}},
                        {{3, 12, 1700000000011}}},
      Response::error("that proposal has already been decided"),
      Response::error(""),
      Response::error("line\nbreak \"quoted\" \x01 é"),
      R::AppBlocks{{AppBlockRule{1, "com.example.app"}}},
      R::AppForgetPreview{{1, 2, 3, 4, 5, 6, 7}, " com.example.app "},
      R::AppForgot{{7, 6, 5, 4, 3, 2, 1}, "com.example.app"},
      R::RuleForget{{1, 2, 3, 4, 5, 6, 7}, "url_host", "example.com", true},
      R::WebsiteBlocks{{WebsiteBlockRule{2, "example.com"}}},
      R::WindowTitleBlocks{{WindowTitleBlockRule{3, "payroll"}}},
      R::ExpiredPixelsDeleted{3, 4096},
      R::PolicyStatus{"delivery-v1+3f2a", {{"human.reopened.blocker", true, 1700000000012, "founder"}}},
      R::HumanDelivery{"ctx_12"},
      R::Dedupe{1, {{"vesk", "vesk-", "one is the other, cut off"}}, 2, 1},
      // sparse
      R::Top{},
      R::InterjectionSignals{},
      R::Relations{14, {}, "off", 0},
      R::Connections{{CliStatus{}}},
      R::Profile{},
      R::Renamed{},
      R::ClaimCorrected{},
      R::Why{},
      R::Frame{},
      R::Ask{},
      R::Ask::failed(vesk_server::proto::ask_failure::kSetupRequired),
      R::Search{},
      R::SemanticInterjection{},
      R::SemanticInterjection{std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, true},
      R::Status{},
      R::Status{false, false, false, false, 0, 0, 0, 0, 0, {}, {}, 0.0, false, std::nullopt, 0, std::nullopt,
                0, 0, 0, false, 0, 0, true, 2, 60, true, std::nullopt, std::nullopt, std::nullopt, {TierState{}}},
      R::Inject{},
      R::RecentDeliveries{},
      R::ContextPackage{},
      R::AppBlocks{},
      R::PolicyStatus{},
      R::HumanDelivery{},
      R::Dedupe{},
  };
}

}  // namespace proto_samples
