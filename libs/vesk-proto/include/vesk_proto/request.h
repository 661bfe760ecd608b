/*
 * Declares every op a client may send on the control socket as a plain struct that names its "op"
 * text, its type name and its access class, and holds its members with their default values.
 * Request wraps one of them in a std::variant whose order is the declaration order, the same order
 * request_wire_names reports. A received line goes through Request::deserialize into the
 * alternative its "op" names, and serialize writes it back with "op" first. The access class of
 * the op that is held decides whether a peer needs the code-signature check. Copying, moving,
 * destroying and comparing a Request are declared here and defined once in the library.
 */
#pragma once
// A control-socket request: one JSON object on one line, tagged by "op".

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "vesk_proto/claim_judgement.h"
#include "vesk_proto/member.h"
#include "vesk_proto/read_error.h"
#include "vesk_proto/work_scope_hint.h"

namespace vesk_server::proto {

// Whether a request is served to any peer of the same user (read) or only to a peer that passes
// the code-signature check (write). "dedupe" is a write only when it applies what it finds.
enum class OpClass : unsigned char { read, write, write_when_applied };

// Requests longer than this are refused unread (a syntax failure): a request is one short line.
// The longest a client sends is an `ask` with a question of the 4,000 characters that planning
// takes; a writer that escapes each of them as a surrogate pair ("\ud83d\ude00") makes that
// 48,030 bytes, and the limit leaves five times as much.
inline constexpr std::size_t kMaxRequestBytes = std::size_t{256} << 10;

// What reading one request may hold: this much, plus the second constant per byte of its text.
// A request's strings are never longer than their text and its few members and ids fit in the
// fixed part, while `[0,0,...]` would otherwise hold some 20 bytes per byte.
inline constexpr std::size_t kRequestHeldFixedBytes = std::size_t{16} << 10;
// Worked bound: a line of the largest allowed size, 262,144 bytes, may hold 16,384 + 2 × 262,144 =
// 540,672 bytes while it is read. A 100-byte line may hold 16,384 + 200 = 16,584 bytes, so the
// fixed part is what matters for short lines.
inline constexpr std::size_t kRequestHeldBytesPerByte = 2;

// The ops in declaration order; each lists its members in the order they are written, in its
// members() table in tables/request.h.
namespace request_ops {

// Default construction asks for 20 entries. Search and Proposals use the same default, while
// RecentDeliveries starts at 0.
struct Top {
  static constexpr std::string_view wire = "top", variant = "Top";
  static constexpr OpClass op_class = OpClass::read;
  std::uint64_t limit = 20;
  static constexpr auto members();
  bool operator==(const Top&) const = default;
};
struct Why {
  static constexpr std::string_view wire = "why", variant = "Why";
  static constexpr OpClass op_class = OpClass::read;
  std::int64_t node_id = 0;
  static constexpr auto members();
  bool operator==(const Why&) const = default;
};
struct Search {
  static constexpr std::string_view wire = "search", variant = "Search";
  static constexpr OpClass op_class = OpClass::read;
  std::string query;
  std::uint64_t limit = 20;
  static constexpr auto members();
  bool operator==(const Search&) const = default;
};
// Eleven members: two uint16 relevance values and nine flags. Every member is a bool or an
// unsigned 16-bit number, so no value can be negative and neither relevance value can exceed
// 65535. The op is a read, so any peer of the same user may send it.
struct RouteDelivery {
  static constexpr std::string_view wire = "route_delivery", variant = "RouteDelivery";
  static constexpr OpClass op_class = OpClass::read;
  std::uint16_t relevance_millis = 0;
  std::uint16_t minimum_relevance_millis = 0;
  bool policy_available = false;
  bool policy_allows = false;
  bool fresh = false;
  bool muted = false;
  bool cooling_down = false;
  bool within_budget = false;
  bool agent_can_act = false;
  bool requires_human = false;
  bool interruption_safe = false;
  static constexpr auto members();
  bool operator==(const RouteDelivery&) const = default;
};
// A write, unlike RouteDelivery. local_hour is a uint8 and defaults to 12, so a
// default-constructed op names midday.
struct NextSemanticInterjection {
  static constexpr std::string_view wire = "next_semantic_interjection", variant = "NextSemanticInterjection";
  static constexpr OpClass op_class = OpClass::write;
  bool interruption_safe = false;
  std::uint8_t local_hour = 12;
  static constexpr auto members();
  bool operator==(const NextSemanticInterjection&) const = default;
};
struct Frame {
  static constexpr std::string_view wire = "frame", variant = "Frame";
  static constexpr OpClass op_class = OpClass::read;
  std::int64_t frame_id = 0;
  static constexpr auto members();
  bool operator==(const Frame&) const = default;
};
// The question is the only member. This header bounds its length only through kMaxRequestBytes on
// the whole line.
struct Ask {
  static constexpr std::string_view wire = "ask", variant = "Ask";
  // Screen text leaves the machine with the question, so only a verified peer may ask.
  static constexpr OpClass op_class = OpClass::write;
  std::string question;
  static constexpr auto members();
  bool operator==(const Ask&) const = default;
};
// Hello has no members, so its whole line is just the "op" member.
struct Hello {
  static constexpr std::string_view wire = "hello", variant = "Hello";
  static constexpr OpClass op_class = OpClass::read;
  static constexpr auto members();
  bool operator==(const Hello&) const = default;
};
// Also memberless. The replies to it are capture records: the first reply, then each event pushed
// on the stream.
struct Watch {
  static constexpr std::string_view wire = "watch", variant = "Watch";
  static constexpr OpClass op_class = OpClass::read;
  static constexpr auto members();
  bool operator==(const Watch&) const = default;
};
// Shares its name with the status reply kind. Inside Request the alias Status means this request
// op.
struct Status {
  static constexpr std::string_view wire = "status", variant = "Status";
  static constexpr OpClass op_class = OpClass::read;
  static constexpr auto members();
  bool operator==(const Status&) const = default;
};
// Same shapes as the capture_paused and capture_paused_until_ms members of a status reply.
// until_ms may be absent while paused is a plain bool.
struct SetCapture {
  static constexpr std::string_view wire = "set_capture", variant = "SetCapture";
  static constexpr OpClass op_class = OpClass::write;
  bool paused = false;
  std::optional<std::int64_t> until_ms;
  static constexpr auto members();
  bool operator==(const SetCapture&) const = default;
};
// Same shapes as the injection_enabled and injection_paused_until_ms members of a status reply.
struct SetInjection {
  static constexpr std::string_view wire = "set_injection", variant = "SetInjection";
  static constexpr OpClass op_class = OpClass::write;
  bool enabled = false;
  std::optional<std::int64_t> until_ms;
  static constexpr auto members();
  bool operator==(const SetInjection&) const = default;
};
// Its members have the same types as the interjections_* members of a status reply. The defaults
// differ, though: the status reply's are true, 2, 60 and true, while here they are false, 0, 0 and
// false. A default-constructed op therefore does not restate the status defaults.
struct SetDeliveryPolicy {
  static constexpr std::string_view wire = "set_delivery_policy", variant = "SetDeliveryPolicy";
  static constexpr OpClass op_class = OpClass::write;
  bool human_enabled = false;
  std::uint8_t daily_limit = 0;
  std::uint16_t retry_minutes = 0;
  bool reopened_enabled = false;
  std::optional<std::uint8_t> quiet_start_hour;
  std::optional<std::uint8_t> quiet_end_hour;
  static constexpr auto members();
  bool operator==(const SetDeliveryPolicy&) const = default;
};
// name is free text at this layer. The tiers a status reply lists are "answers", "embeddings",
// "relations" and "profile".
struct SetTier {
  static constexpr std::string_view wire = "set_tier", variant = "SetTier";
  static constexpr OpClass op_class = OpClass::write;
  std::string name;
  bool enabled = false;
  static constexpr auto members();
  bool operator==(const SetTier&) const = default;
};
// secret is held in a std::string, so copying the Request also copies the secret. debug() leaves
// it out of its text.
struct SetProviderCredential {
  static constexpr std::string_view wire = "set_provider_credential", variant = "SetProviderCredential";
  static constexpr OpClass op_class = OpClass::write;
  std::string service;
  std::string secret;
  static constexpr auto members();
  bool operator==(const SetProviderCredential&) const = default;
};
// app_name is optional and bundle_id is not, so a block always names a bundle.
struct BlockApp {
  static constexpr std::string_view wire = "block_app", variant = "BlockApp";
  static constexpr OpClass op_class = OpClass::write;
  std::string bundle_id;
  std::optional<std::string> app_name;
  static constexpr auto members();
  bool operator==(const BlockApp&) const = default;
};
// Each forget op comes in a preview that is a read and an apply that is a write, with the same
// members. A peer that fails the signature check can still see what would go but cannot remove it.
struct ForgetAppPreview {
  static constexpr std::string_view wire = "forget_app_preview", variant = "ForgetAppPreview";
  static constexpr OpClass op_class = OpClass::read;
  std::string bundle_id;
  static constexpr auto members();
  bool operator==(const ForgetAppPreview&) const = default;
};
struct ForgetApp {
  static constexpr std::string_view wire = "forget_app", variant = "ForgetApp";
  static constexpr OpClass op_class = OpClass::write;
  std::string bundle_id;
  static constexpr auto members();
  bool operator==(const ForgetApp&) const = default;
};
struct ForgetRulePreview {
  static constexpr std::string_view wire = "forget_rule_preview", variant = "ForgetRulePreview";
  static constexpr OpClass op_class = OpClass::read;
  std::string kind;
  std::string value;
  static constexpr auto members();
  bool operator==(const ForgetRulePreview&) const = default;
};
struct ForgetRule {
  static constexpr std::string_view wire = "forget_rule", variant = "ForgetRule";
  static constexpr OpClass op_class = OpClass::write;
  std::string kind;
  std::string value;
  static constexpr auto members();
  bool operator==(const ForgetRule&) const = default;
};
// Apps, websites and window titles each have a memberless listing op that is a read. Blocking
// names the thing itself: a bundle id, host or phrase. Unblocking names it by an int64 rule_id.
struct AppBlocks {
  static constexpr std::string_view wire = "app_blocks", variant = "AppBlocks";
  static constexpr OpClass op_class = OpClass::read;
  static constexpr auto members();
  bool operator==(const AppBlocks&) const = default;
};
struct UnblockApp {
  static constexpr std::string_view wire = "unblock_app", variant = "UnblockApp";
  static constexpr OpClass op_class = OpClass::write;
  std::int64_t rule_id = 0;
  static constexpr auto members();
  bool operator==(const UnblockApp&) const = default;
};
struct WebsiteBlocks {
  static constexpr std::string_view wire = "website_blocks", variant = "WebsiteBlocks";
  static constexpr OpClass op_class = OpClass::read;
  static constexpr auto members();
  bool operator==(const WebsiteBlocks&) const = default;
};
struct BlockWebsite {
  static constexpr std::string_view wire = "block_website", variant = "BlockWebsite";
  static constexpr OpClass op_class = OpClass::write;
  std::string host;
  static constexpr auto members();
  bool operator==(const BlockWebsite&) const = default;
};
struct UnblockWebsite {
  static constexpr std::string_view wire = "unblock_website", variant = "UnblockWebsite";
  static constexpr OpClass op_class = OpClass::write;
  std::int64_t rule_id = 0;
  static constexpr auto members();
  bool operator==(const UnblockWebsite&) const = default;
};
struct WindowTitleBlocks {
  static constexpr std::string_view wire = "window_title_blocks", variant = "WindowTitleBlocks";
  static constexpr OpClass op_class = OpClass::read;
  static constexpr auto members();
  bool operator==(const WindowTitleBlocks&) const = default;
};
struct BlockWindowTitle {
  static constexpr std::string_view wire = "block_window_title", variant = "BlockWindowTitle";
  static constexpr OpClass op_class = OpClass::write;
  std::string phrase;
  static constexpr auto members();
  bool operator==(const BlockWindowTitle&) const = default;
};
struct UnblockWindowTitle {
  static constexpr std::string_view wire = "unblock_window_title", variant = "UnblockWindowTitle";
  static constexpr OpClass op_class = OpClass::write;
  std::int64_t rule_id = 0;
  static constexpr auto members();
  bool operator==(const UnblockWindowTitle&) const = default;
};
// Takes no members. The status reply's expired_pixel_frames and expired_pixel_bytes count what
// such a deletion concerns.
struct DeleteExpiredPixels {
  static constexpr std::string_view wire = "delete_expired_pixels", variant = "DeleteExpiredPixels";
  static constexpr OpClass op_class = OpClass::write;
  static constexpr auto members();
  bool operator==(const DeleteExpiredPixels&) const = default;
};
struct ForgetSession {
  static constexpr std::string_view wire = "forget_session", variant = "ForgetSession";
  static constexpr OpClass op_class = OpClass::write;
  std::string agent;
  std::string external_id;
  static constexpr auto members();
  bool operator==(const ForgetSession&) const = default;
};
// Only item_kind and outcome are plain strings. node_id, confidence and sources may each be absent
// independently.
struct RecordInterjectionOutcome {
  static constexpr std::string_view wire = "record_interjection_outcome", variant = "RecordInterjectionOutcome";
  static constexpr OpClass op_class = OpClass::write;
  std::optional<std::int64_t> node_id;
  std::string item_kind;
  std::string outcome;
  std::optional<double> confidence;
  std::optional<std::int64_t> sources;
  static constexpr auto members();
  bool operator==(const RecordInterjectionOutcome&) const = default;
};
// stance is optional, so the same op may carry a stance for a kind or carry none.
struct SetInterjectionKindStance {
  static constexpr std::string_view wire = "set_interjection_kind_stance", variant = "SetInterjectionKindStance";
  static constexpr OpClass op_class = OpClass::write;
  std::string item_kind;
  std::optional<std::string> stance;
  static constexpr auto members();
  bool operator==(const SetInterjectionKindStance&) const = default;
};
struct ResetInterjectionLearning {
  static constexpr std::string_view wire = "reset_interjection_learning", variant = "ResetInterjectionLearning";
  static constexpr OpClass op_class = OpClass::write;
  static constexpr auto members();
  bool operator==(const ResetInterjectionLearning&) const = default;
};
// since_ms may be absent. This header gives no lower bound for it.
struct InterjectionSignals {
  static constexpr std::string_view wire = "interjection_signals", variant = "InterjectionSignals";
  static constexpr OpClass op_class = OpClass::read;
  std::optional<std::int64_t> since_ms;
  static constexpr auto members();
  bool operator==(const InterjectionSignals&) const = default;
};
struct Proposals {
  static constexpr std::string_view wire = "proposals", variant = "Proposals";
  static constexpr OpClass op_class = OpClass::read;
  std::uint64_t limit = 20;
  static constexpr auto members();
  bool operator==(const Proposals&) const = default;
};
struct Relations {
  static constexpr std::string_view wire = "relations", variant = "Relations";
  static constexpr OpClass op_class = OpClass::read;
  std::int64_t node_id = 0;
  static constexpr auto members();
  bool operator==(const Relations&) const = default;
};
struct RelationEvidence {
  static constexpr std::string_view wire = "relation_evidence", variant = "RelationEvidence";
  static constexpr OpClass op_class = OpClass::read;
  std::int64_t edge_id = 0;
  static constexpr auto members();
  bool operator==(const RelationEvidence&) const = default;
};
struct ForgetEntityPreview {
  static constexpr std::string_view wire = "forget_entity_preview", variant = "ForgetEntityPreview";
  static constexpr OpClass op_class = OpClass::read;
  std::int64_t node_id = 0;
  static constexpr auto members();
  bool operator==(const ForgetEntityPreview&) const = default;
};
struct ForgetEntity {
  static constexpr std::string_view wire = "forget_entity", variant = "ForgetEntity";
  static constexpr OpClass op_class = OpClass::write;
  std::int64_t node_id = 0;
  static constexpr auto members();
  bool operator==(const ForgetEntity&) const = default;
};
struct Connections {
  static constexpr std::string_view wire = "connections", variant = "Connections";
  static constexpr OpClass op_class = OpClass::read;
  static constexpr auto members();
  bool operator==(const Connections&) const = default;
};
struct Profile {
  static constexpr std::string_view wire = "profile", variant = "Profile";
  static constexpr OpClass op_class = OpClass::read;
  static constexpr auto members();
  bool operator==(const Profile&) const = default;
};
// keep is optional, so a judgement may name the node to keep or leave it out.
struct JudgeMerge {
  static constexpr std::string_view wire = "judge_merge", variant = "JudgeMerge";
  static constexpr OpClass op_class = OpClass::write;
  std::int64_t proposal_id = 0;
  std::optional<std::int64_t> keep;
  static constexpr auto members();
  bool operator==(const JudgeMerge&) const = default;
};
struct RejectRelation {
  static constexpr std::string_view wire = "reject_relation", variant = "RejectRelation";
  static constexpr OpClass op_class = OpClass::write;
  std::int64_t edge_id = 0;
  static constexpr auto members();
  bool operator==(const RejectRelation&) const = default;
};
// frame_ids is the only list member of any op here, so it is where a `[0,0,...]` line grows what
// reading holds faster than its text. That growth is what kRequestHeldBytesPerByte bounds.
// judgement defaults to FactWrong.
struct CorrectClaim {
  static constexpr std::string_view wire = "correct_claim", variant = "CorrectClaim";
  static constexpr OpClass op_class = OpClass::write;
  std::string claim_text;
  ClaimJudgement judgement = ClaimJudgement::FactWrong;
  std::vector<std::int64_t> frame_ids;
  static constexpr auto members();
  bool operator==(const CorrectClaim&) const = default;
};
// The only op of class write_when_applied. With apply false the request is served as a read. With
// apply true it needs the signature check.
struct Dedupe {
  static constexpr std::string_view wire = "dedupe", variant = "Dedupe";
  static constexpr OpClass op_class = OpClass::write_when_applied;
  bool apply = false;
  static constexpr auto members();
  bool operator==(const Dedupe&) const = default;
};
struct Rename {
  static constexpr std::string_view wire = "rename", variant = "Rename";
  static constexpr OpClass op_class = OpClass::write;
  std::int64_t node_id = 0;
  std::string label;
  static constexpr auto members();
  bool operator==(const Rename&) const = default;
};
// Default construction sets three of the four flags to true; answer_generation alone starts false.
struct CompleteOnboarding {
  static constexpr std::string_view wire = "complete_onboarding", variant = "CompleteOnboarding";
  static constexpr OpClass op_class = OpClass::write;
  bool answer_generation = false;
  bool embeddings = true;
  bool relations = true;
  bool profile = true;
  static constexpr auto members();
  bool operator==(const CompleteOnboarding&) const = default;
};
// scope may be absent; the op is a read.
struct Inject {
  static constexpr std::string_view wire = "inject", variant = "Inject";
  static constexpr OpClass op_class = OpClass::read;
  std::optional<WorkScopeHint> scope;
  static constexpr auto members();
  bool operator==(const Inject&) const = default;
};
struct InspectContextPackage {
  static constexpr std::string_view wire = "inspect_context_package", variant = "InspectContextPackage";
  static constexpr OpClass op_class = OpClass::read;
  std::string package_id;
  static constexpr auto members();
  bool operator==(const InspectContextPackage&) const = default;
};
// limit defaults to 0, unlike the 20 of Top, Search and Proposals.
struct RecentDeliveries {
  static constexpr std::string_view wire = "recent_deliveries", variant = "RecentDeliveries";
  static constexpr OpClass op_class = OpClass::read;
  std::uint64_t limit = 0;
  static constexpr auto members();
  bool operator==(const RecentDeliveries&) const = default;
};
// Classed read, so any peer of the same user may acknowledge a package id.
struct AckInjection {
  static constexpr std::string_view wire = "ack_injection", variant = "AckInjection";
  static constexpr OpClass op_class = OpClass::read;
  std::string package_id;
  static constexpr auto members();
  bool operator==(const AckInjection&) const = default;
};
struct RecordHumanOutcome {
  static constexpr std::string_view wire = "record_human_outcome", variant = "RecordHumanOutcome";
  static constexpr OpClass op_class = OpClass::write;
  std::string package_id;
  std::string outcome;
  static constexpr auto members();
  bool operator==(const RecordHumanOutcome&) const = default;
};
// relevance_millis is an int64 here, whereas RouteDelivery holds it in a uint16. Negative values
// and values above 65535 can be carried by this op only.
struct RecordHumanDelivery {
  static constexpr std::string_view wire = "record_human_delivery", variant = "RecordHumanDelivery";
  static constexpr OpClass op_class = OpClass::write;
  std::int64_t node_id = 0;
  std::int64_t relevance_millis = 0;
  std::string route;
  std::string reason;
  static constexpr auto members();
  bool operator==(const RecordHumanDelivery&) const = default;
};
struct PolicyStatus {
  static constexpr std::string_view wire = "policy_status", variant = "PolicyStatus";
  static constexpr OpClass op_class = OpClass::read;
  static constexpr auto members();
  bool operator==(const PolicyStatus&) const = default;
};
struct ResetLearnedPolicy {
  static constexpr std::string_view wire = "reset_learned_policy", variant = "ResetLearnedPolicy";
  static constexpr OpClass op_class = OpClass::write;
  static constexpr auto members();
  bool operator==(const ResetLearnedPolicy&) const = default;
};

}  // namespace request_ops

// The aliases let callers write Request::SetTier without naming request_ops. Op lists all 55
// alternatives in declaration order, so an alternative's index is its place in request_wire_names.
struct Request {
  using Top = request_ops::Top;
  using Why = request_ops::Why;
  using Search = request_ops::Search;
  using RouteDelivery = request_ops::RouteDelivery;
  using NextSemanticInterjection = request_ops::NextSemanticInterjection;
  using Frame = request_ops::Frame;
  using Ask = request_ops::Ask;
  using Hello = request_ops::Hello;
  using Watch = request_ops::Watch;
  using Status = request_ops::Status;
  using SetCapture = request_ops::SetCapture;
  using SetInjection = request_ops::SetInjection;
  using SetDeliveryPolicy = request_ops::SetDeliveryPolicy;
  using SetTier = request_ops::SetTier;
  using SetProviderCredential = request_ops::SetProviderCredential;
  using BlockApp = request_ops::BlockApp;
  using ForgetAppPreview = request_ops::ForgetAppPreview;
  using ForgetApp = request_ops::ForgetApp;
  using ForgetRulePreview = request_ops::ForgetRulePreview;
  using ForgetRule = request_ops::ForgetRule;
  using AppBlocks = request_ops::AppBlocks;
  using UnblockApp = request_ops::UnblockApp;
  using WebsiteBlocks = request_ops::WebsiteBlocks;
  using BlockWebsite = request_ops::BlockWebsite;
  using UnblockWebsite = request_ops::UnblockWebsite;
  using WindowTitleBlocks = request_ops::WindowTitleBlocks;
  using BlockWindowTitle = request_ops::BlockWindowTitle;
  using UnblockWindowTitle = request_ops::UnblockWindowTitle;
  using DeleteExpiredPixels = request_ops::DeleteExpiredPixels;
  using ForgetSession = request_ops::ForgetSession;
  using RecordInterjectionOutcome = request_ops::RecordInterjectionOutcome;
  using SetInterjectionKindStance = request_ops::SetInterjectionKindStance;
  using ResetInterjectionLearning = request_ops::ResetInterjectionLearning;
  using InterjectionSignals = request_ops::InterjectionSignals;
  using Proposals = request_ops::Proposals;
  using Relations = request_ops::Relations;
  using RelationEvidence = request_ops::RelationEvidence;
  using ForgetEntityPreview = request_ops::ForgetEntityPreview;
  using ForgetEntity = request_ops::ForgetEntity;
  using Connections = request_ops::Connections;
  using Profile = request_ops::Profile;
  using JudgeMerge = request_ops::JudgeMerge;
  using RejectRelation = request_ops::RejectRelation;
  using CorrectClaim = request_ops::CorrectClaim;
  using Dedupe = request_ops::Dedupe;
  using Rename = request_ops::Rename;
  using CompleteOnboarding = request_ops::CompleteOnboarding;
  using Inject = request_ops::Inject;
  using InspectContextPackage = request_ops::InspectContextPackage;
  using RecentDeliveries = request_ops::RecentDeliveries;
  using AckInjection = request_ops::AckInjection;
  using RecordHumanOutcome = request_ops::RecordHumanOutcome;
  using RecordHumanDelivery = request_ops::RecordHumanDelivery;
  using PolicyStatus = request_ops::PolicyStatus;
  using ResetLearnedPolicy = request_ops::ResetLearnedPolicy;

  using Op = std::variant<
      Top, Why, Search, RouteDelivery, NextSemanticInterjection, Frame, Ask, Hello, Watch,
      Status, SetCapture, SetInjection, SetDeliveryPolicy, SetTier, SetProviderCredential,
      BlockApp, ForgetAppPreview, ForgetApp, ForgetRulePreview, ForgetRule, AppBlocks,
      UnblockApp, WebsiteBlocks, BlockWebsite, UnblockWebsite, WindowTitleBlocks,
      BlockWindowTitle, UnblockWindowTitle, DeleteExpiredPixels, ForgetSession,
      RecordInterjectionOutcome, SetInterjectionKindStance, ResetInterjectionLearning,
      InterjectionSignals, Proposals, Relations, RelationEvidence, ForgetEntityPreview,
      ForgetEntity, Connections, Profile, JudgeMerge, RejectRelation, CorrectClaim, Dedupe,
      Rename, CompleteOnboarding, Inject, InspectContextPackage, RecentDeliveries, AckInjection,
      RecordHumanOutcome, RecordHumanDelivery, PolicyStatus, ResetLearnedPolicy>;

  // Index 0 of the variant is Top and index 54 is ResetLearnedPolicy, following the list above.
  Op op;

  Request();
  // Making, copying, moving, destroying and comparing visit every alternative: defined once in
  // the library, not again in each file that passes a request around.
  Request(const Request&);
  // The move operations are noexcept exactly when the variant's are. When that holds,
  // std::vector<Request> moves its elements on reallocation rather than copying them.
  Request(Request&&) noexcept(std::is_nothrow_move_constructible_v<Op>);
  Request& operator=(const Request&);
  Request& operator=(Request&&) noexcept(std::is_nothrow_move_assignable_v<Op>);
  ~Request();
  // One op, by value. Built in the library for each op (listed in request.cpp): building
  // the variant here would instantiate its destruction of every op in each file that makes a request.
  template <class T>
    requires is_alternative_v<T, Op>
  Request(T value);

  // Reads one request from the text of one received line (blanks and a line break around it are
  // allowed). The failure carries the category and position the server reports.
  static std::expected<Request, ReadError> deserialize(std::string_view text);

  // The request as one compact JSON object, "op" first, without a line break. Cannot fail.
  std::string serialize() const;
  // Appends to out without clearing it, so one buffer can collect several requests. The returning
  // overload gives the same text in a new string.
  void serialize(std::string& out) const;  // appends

  // The "op" text of the held op, e.g. "set_tier". variant_name below gives the type name, e.g.
  // "SetTier", the one debug() starts with.
  std::string_view wire_name() const;
  std::string_view variant_name() const;
  // True when only a peer that passes the code-signature check may be served this request.
  bool is_write() const;
  // "SetTier { name: \"profile\", enabled: true }"; a credential's secret is never shown.
  std::string debug() const;

  // For example, req.is<Request::Dedupe>() is true only when the held op is a Dedupe.
  template <class T>
  bool is() const { return std::holds_alternative<T>(op); }
  // Returns a pointer into op, or null when another op is held. The pointer stops being valid once
  // op is assigned a different alternative.
  template <class T>
  const T* get_if() const { return std::get_if<T>(&op); }

  // Defined in the library like the copy and move members, so each file that compares requests
  // does not instantiate every op's equality.
  bool operator==(const Request&) const;
};

// The 55 wire names in declaration order.
std::span<const std::string_view> request_wire_names();

}  // namespace vesk_server::proto
