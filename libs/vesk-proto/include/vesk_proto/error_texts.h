#pragma once
// The fixed messages of the `error` replies that the request handler and the write executor send
// in place of a reply kind, grouped by the request they answer. Texts with a placeholder are
// built by the functions below; the placeholder is the store's own message.

#include <cstdint>
#include <string>
#include <string_view>

namespace vesk_server::proto::error_text {

// A shared store's lock is poisoned (top, why, frame, relations, proposals, profile, ask,
// status, interjection_signals, next_semantic_interjection).
inline constexpr std::string_view kStoreUnavailable = "store unavailable";
// Requests that only the socket answers, should they reach the handler.
inline constexpr std::string_view kHelloNotForHandler = "hello is answered by the socket, not the graph";
inline constexpr std::string_view kWatchNotARequest = "watch is a stream, not a request";

// top, search
inline constexpr std::string_view kRankingUnavailable = "ranking unavailable";
inline constexpr std::string_view kResultsNotFiltered = "results could not be filtered; nothing served";
// why
inline constexpr std::string_view kSourcesNotFiltered = "sources could not be filtered; nothing served";
// frame
inline constexpr std::string_view kNoSuchFrame = "no such frame";
inline constexpr std::string_view kFrameBlocked = "a blocklist rule covers this frame";
// relation_evidence
inline constexpr std::string_view kRelationStoreUnavailable = "Store unavailable. Try again.";
inline constexpr std::string_view kRelationUnavailable = "This relationship is no longer available.";
// profile: "could not read the profile: {}"
std::string profile_unreadable(std::string_view store_error);

// ask (failures of the answer service are `ask` replies with a failure code, not errors)
inline constexpr std::string_view kContextNotPrepared = "could not prepare context; nothing was sent";
inline constexpr std::string_view kAppActivityUnreadable = "Could not read recorded app activity.";

// correct_claim: "could not record the correction: {}", among them the store's two refusals.
std::string correction_not_recorded(std::string_view store_error);
inline constexpr std::string_view kClaimTextEmpty = "claim text is empty";
inline constexpr std::string_view kLiveSourceRequired = "source and stale judgements require a live source";

// rename
std::string name_taken(std::int64_t other_node_id);  // "another entity is already called that (id {})"
inline constexpr std::string_view kNameRetired =
    "that name belongs to something that was merged away or resolved, and names are not reused";
inline constexpr std::string_view kNameEmpty = "a name cannot be empty";
inline constexpr std::string_view kEntityGone = "that entity is gone";
std::string rename_failed(std::string_view store_error);  // "could not rename: {}"

// dedupe: "could not read the queue: {}"
std::string merge_queue_unreadable(std::string_view store_error);

// next_semantic_interjection
inline constexpr std::string_view kDeliveryPolicyUnavailable = "delivery policy unavailable";
inline constexpr std::string_view kPackageStoreUnavailableNothingDelivered =
    "context package store unavailable; nothing delivered";
inline constexpr std::string_view kPackageNotPersisted = "context package could not be persisted; nothing delivered";
// recent_deliveries
inline constexpr std::string_view kDeliveryRecordUnavailable = "the delivery record is unavailable";
std::string deliveries_unreadable(std::string_view store_error);  // "could not read deliveries: {}"
// inspect_context_package, policy_status, record_human_delivery
inline constexpr std::string_view kPackageStoreUnavailable = "context package store unavailable";
inline constexpr std::string_view kNoSuchPackage = "no such delivered context package";
std::string package_not_inspected(std::string_view store_error);  // "could not inspect context package: {}"
std::string policy_unreadable(std::string_view store_error);      // "could not read the delivery policy: {}"
std::string delivery_not_persisted(std::string_view store_error);  // "could not persist the delivery: {}"
std::string decision_not_recorded(std::string_view store_error);   // "could not record the decision: {}"

}  // namespace vesk_server::proto::error_text
