// The walk that chooses the next interjection and holds the others.
#include "socket/interjections/walk.h"

#include <algorithm>
#include <vector>

#include "socket/interjections/human_package.h"
#include "socket/interjections/quiet_hours.h"
#include "socket/interjections/receipt_reasons.h"
#include "vesk_base/try.h"
#include "vesk_daemon/delivery_policy.h"
#include "vesk_daemon/package_ids.h"
#include "vesk_graph/inject/estimate_tokens.h"
#include "vesk_graph/serve.h"
#include "vesk_store/semantic/state.h"
#include "vesk_store/semantic/state_class.h"
#include "vesk_store/semantic/transition_kind.h"
#include "vesk_store/store.h"
#include "vesk_types/delivery_codes.h"

namespace vesk_daemon::socket::interjections {
namespace {

using vesk_store::semantic_state::SemanticDifferential;
using vesk_store::semantic_state::StateClass;
using vesk_store::semantic_state::TransitionKind;
using vesk_types::delivery::ReceiptRoute;

// Used to count the user's deliveries since the current UTC midnight, for the daily budget.
constexpr std::int64_t kDayMs = 86'400'000;
// Converts the policy's retry minutes to milliseconds.
constexpr std::int64_t kMinuteMs = 60'000;

// The stance kind of a class that may interject; none for the classes that never do.
std::optional<std::string_view> item_kind_of(StateClass state_class) {
  // Every other class yields none, and consider() then skips the candidate without a receipt.
  switch (state_class.value()) {
    case StateClass::commitment: return "task";
    case StateClass::blocker: return "blocker";
    case StateClass::open_question: return "open_question";
    default: return std::nullopt;
  }
}

// The package of a candidate: its identifier depends only on the state, so a request that meets
// the item again finds the package an earlier one filed.
vesk_engine_store::PackageManifest package_of(const SemanticDifferential& candidate, std::string policy_version,
                                              std::int64_t now_ms) {
  // The package identifier is derived from the scope hash and the id lists alone, never from the
  // time or the policy version. This means the same state always yields the same identifier.
  auto manifest = human_manifest(semantic_scope_hash(candidate.stable_key), std::move(policy_version), now_ms);
  if (candidate.subject_node_id) manifest.node_ids.push_back(candidate.subject_node_id->value);
  manifest.state_ids.push_back(candidate.state_id);
  // The state's sources become sighting ids and its contradictions contradiction ids, each kept in
  // the order given.
  for (const auto sighting : candidate.sources) manifest.sighting_ids.push_back(sighting.value);
  for (const auto sighting : candidate.contradictions) manifest.contradiction_ids.push_back(sighting.value);
  manifest.package_id = context_package_id_from_ids(
      manifest.scope_key_hash,
      {manifest.node_ids, manifest.state_ids, manifest.frame_ids, manifest.message_ids, manifest.sighting_ids,
       manifest.contradiction_ids},
      {});
  return manifest;
}

// Whether the item was already delivered to the user in this very form: an open offer is never
// made twice, whether two requests meet it together or one after the other.
vesk_store::Result<bool> already_offered(vesk_engine_store::EngineStore& engine, const std::string& package_id) {
  // A package never filed gives false. Otherwise true only when one of its deliveries went to
  // "human"; a read failure propagates.
  const auto inspected = VESK_TRY(engine.inspect_package(package_id));
  if (!inspected) return false;
  return std::ranges::any_of(inspected->deliveries, [](const auto& d) { return d.destination == "human"; });
}

// The live node the transition's own sightings point at, else the state's subject.
vesk_store::Result<std::optional<vesk_types::NodeId>> node_of(vesk_store::StoreReader& store,
                                                              const SemanticDifferential& candidate) {
  for (const auto sighting : candidate.sources) {
    // The first source with a live support node wins; a failed read ends the walk through the
    // propagated error.
    if (auto live = VESK_TRY(store.support_node(sighting))) return live;
  }
  // May be empty, in which case consider() skips the candidate without a receipt.
  return candidate.subject_node_id;
}

bool muted(const std::vector<std::pair<std::string, std::string>>& stances, std::string_view item_kind) {
  // Stances are pairs of kind and stance; only the exact stance "muted" for this kind counts.
  return std::ranges::any_of(stances, [&](const auto& s) { return s.first == item_kind && s.second == "muted"; });
}

// Holds one request's snapshot of policy, quiet flag, retry time, today's delivery count and
// stances, so every candidate is judged against the same values.
class Walk {
 public:
  Walk(vesk_store::StoreReader& store, vesk_engine_store::EngineStore& engine,
       const vesk_store::blocklist::Blocklist& rules, const WalkInput& input)
      : store_(store), engine_(engine), rules_(rules), input_(input) {}

  // Loads the policy, today's delivery count and the candidates; any of these failing ends the
  // walk as RouteFailed. Candidates are then considered in the order the store returns them, and
  // the first delivery or error ends the walk.
  WalkResult run() {
    auto policy = delivery_policy(store_);
    if (!policy) return RouteFailed{policy.error().message()};
    policy_ = *policy;
    quiet_ = quiet_at(policy_, input_.local_hour);
    // For example, retry_minutes = 30 sets retry_after_ to now + 1,800,000 ms; every hold receipt
    // this walk writes carries that time.
    retry_after_ = input_.now_ms + static_cast<std::int64_t>(policy_.retry_minutes) * kMinuteMs;
    // Deliveries to the user since UTC midnight, compared with the policy's daily limit.
    auto today = engine_.delivered_since(ReceiptRoute::delivered_human, input_.now_ms - input_.now_ms % kDayMs);
    if (!today) return RouteFailed{today.error().message()};
    delivered_today_ = *today;
    // At most kCandidateLimit (32) transitions from the last seven days.
    auto candidates = store_.recent_semantic_differentials_of_kind(input_.now_ms - kStaleAfterMs, kCandidateLimit, {});
    if (!candidates) return RouteFailed{candidates.error().message()};
    // No stances when they cannot be read.
    stances_ = store_.interjection_kind_policy().value_or(decltype(stances_){});

    for (const auto& candidate : *candidates) {
      auto verdict = consider(candidate);
      if (!verdict) return RouteFailed{verdict.error().message()};
      // A chosen item or a persist failure ends the walk; candidates after it are not looked at.
      if (*verdict) return std::move(**verdict);
    }
    return NothingToDeliver{};
  }

 private:
  // The walk's end with this candidate, or none to go on with the next.
  vesk_store::Result<std::optional<WalkResult>> consider(const SemanticDifferential& candidate) {
    using Next = std::optional<WalkResult>;
    // Only commitments, blockers and open questions whose transition is a reopening go on; all
    // others are skipped silently.
    const auto item_kind = item_kind_of(candidate.state_class);
    if (!item_kind || candidate.transition_kind != TransitionKind::reopened) return Next{};
    // A failed read skips the candidate too.
    if (engine_.suppressed(candidate.transition_id, input_.now_ms).value_or(true)) return Next{};
    // Stamped with a version only once it is chosen.
    auto package = package_of(candidate, {}, input_.now_ms);
    // An item already delivered to the user is skipped without a hold receipt.
    if (VESK_TRY(already_offered(engine_, package.package_id))) return Next{};

    const auto node = VESK_TRY(node_of(store_, candidate));
    // No node to name the item, so it is skipped with no receipt.
    if (!node) return Next{};
    const auto newest = VESK_TRY(vesk_graph::serve::filter_sources(store_, rules_, *node, vesk_graph::serve::kNewestOnly));
    // Skips only when every newest source is blocked. With no sources and none blocked, the
    // candidate still goes on.
    if (newest.sources.empty() && newest.blocked > 0) return Next{};
    // The learned switch is asked per state class, by its text.
    const bool learned_allows = VESK_TRY(engine_.policy_allows_human(candidate.state_class.text()));

    if (const auto reason = hold_reason(candidate, *item_kind, learned_allows)) {
      // Every declined candidate gets a hold receipt with its reason and retry time, so one walk
      // may write several receipts before it delivers or ends.
      VESK_TRY(engine_.record({candidate.transition_id, ReceiptRoute::held, *reason, input_.now_ms, retry_after_}));
      return Next{};
    }
    // A node without a label is skipped silently, after every hold check has passed.
    auto labelled = VESK_TRY(store_.node_label(*node));
    if (!labelled) return Next{};
    return Next{deliver(candidate, *node, std::move(labelled->second), std::move(package))};
  }

  // The first matching reason is the one recorded. For example, a muted kind during quiet hours is
  // recorded as kHeldMuted, and quiet hours themselves are recorded under the cooldown code.
  std::optional<std::int64_t> hold_reason(const SemanticDifferential& candidate, std::string_view item_kind,
                                          bool learned_allows) const {
    namespace reason = receipt_reason;
    if (!policy_.human_enabled || !policy_.reopened_enabled) return reason::kBlockedPolicy;
    if (input_.now_ms - candidate.created_at_ms >= kStaleAfterMs) return reason::kHeldStale;
    if (muted(stances_, item_kind)) return reason::kHeldMuted;
    if (quiet_) return reason::kHeldCooldown;
    // The count is fixed at the walk's start; a walk delivers at most one item, so the count never
    // changes within it.
    if (delivered_today_ >= policy_.daily_limit) return reason::kHeldBudget;
    if (!input_.interruption_safe) return reason::kHeldUnsafeSurface;
    if (!learned_allows) return reason::kHeldByLearnedSwitch;
    return std::nullopt;
  }

  WalkResult deliver(const SemanticDifferential& candidate, vesk_types::NodeId node, std::string label,
                     vesk_engine_store::PackageManifest package) {
    // The policy version is read only for the chosen item; failing here files nothing.
    auto version = policy_version(engine_);
    if (!version) return PersistFailed{version.error().message()};
    package.policy_version = std::move(*version);
    package.token_cost = vesk_graph::inject::estimate_tokens(label);
    const std::int64_t transition = candidate.transition_id;
    // The one transition covered gets a pending receipt with the filing.
    if (auto filed = file_for_human(engine_, package, {&transition, 1}, input_.now_ms); !filed) {
      return PersistFailed{filed.error().message()};
    }
    return Delivered{
        .node_id = node.value,
        .label = std::move(label),
        .package_id = std::move(package.package_id),
        .state_class = candidate.state_class.text(),
        .scope_key_hash = std::move(package.scope_key_hash),
        .subject_node_id = candidate.subject_node_id ? std::optional(candidate.subject_node_id->value) : std::nullopt,
    };
  }

  vesk_store::StoreReader& store_;
  vesk_engine_store::EngineStore& engine_;
  const vesk_store::blocklist::Blocklist& rules_;
  // A reference to the caller's input; walk() builds and runs the Walk within one call, so the
  // input outlives it.
  const WalkInput& input_;
  DeliveryPolicy policy_;
  bool quiet_ = false;
  std::int64_t retry_after_ = 0;
  // Deliveries to the user since UTC midnight, read once per run.
  std::size_t delivered_today_ = 0;
  std::vector<std::pair<std::string, std::string>> stances_;
};

}  // namespace

// Builds a fresh Walk for each call and runs it once.
WalkResult walk(vesk_store::StoreReader& store, vesk_engine_store::EngineStore& engine,
                const vesk_store::blocklist::Blocklist& rules, const WalkInput& input) {
  return Walk(store, engine, rules, input).run();
}

}  // namespace vesk_daemon::socket::interjections
