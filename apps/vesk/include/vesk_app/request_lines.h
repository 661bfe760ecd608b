#pragma once
// The application's whole vocabulary of control requests: one builder per operation, each giving
// the exact line (without its newline) and the lane it travels on. Text values always go through
// the protocol's JSON writer, so quotation marks, reverse solidi and control characters arrive
// intact; an absent optional member is written as null where the daemon expects the member, and
// left out where it reads absence.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vesk_app {

// Every request but a question goes on `asks` (30 s); a question goes on `answers` (180 s), so a
// long answer never holds up the rest.
enum class Lane : unsigned char { asks, answers };

struct RequestLine {
  std::string text;
  Lane lane = Lane::asks;
  bool operator==(const RequestLine&) const = default;
};

namespace requests {

RequestLine hello();
RequestLine status();
RequestLine connections();
RequestLine complete_onboarding(bool answer_generation, bool embeddings, bool relations, bool profile);
RequestLine set_capture(bool paused, std::optional<std::int64_t> until_ms);
RequestLine set_injection(bool enabled, std::optional<std::int64_t> until_ms);
RequestLine set_tier(std::string_view name, bool enabled);

RequestLine ask(std::string_view question);
RequestLine search(std::string_view query, std::int64_t limit);
RequestLine top(std::int64_t limit);
RequestLine proposals(std::int64_t limit);
RequestLine judge_merge(std::int64_t proposal_id, std::optional<std::int64_t> keep);
RequestLine rename(std::int64_t node_id, std::string_view label);
RequestLine relations(std::int64_t node_id);
RequestLine relation_evidence(std::int64_t edge_id);
RequestLine reject_relation(std::int64_t edge_id);
RequestLine why(std::int64_t node_id);
RequestLine frame(std::int64_t frame_id);
RequestLine correct_claim(std::string_view claim_text, std::string_view judgement, std::span<const std::int64_t> frame_ids);
RequestLine forget_entity_preview(std::int64_t node_id);
RequestLine forget_entity(std::int64_t node_id);

RequestLine block_app(std::string_view bundle_id, std::optional<std::string_view> app_name);
RequestLine forget_app_preview(std::string_view bundle_id);
RequestLine forget_app(std::string_view bundle_id);
RequestLine forget_rule_preview(std::string_view kind, std::string_view value);
RequestLine forget_rule(std::string_view kind, std::string_view value);
RequestLine app_blocks();
RequestLine unblock_app(std::int64_t rule_id);
RequestLine website_blocks();
RequestLine block_website(std::string_view host);
RequestLine unblock_website(std::int64_t rule_id);
RequestLine window_title_blocks();
RequestLine block_window_title(std::string_view phrase);
RequestLine unblock_window_title(std::int64_t rule_id);

RequestLine delete_expired_pixels();
RequestLine recent_deliveries(std::int64_t limit = 20);
RequestLine inspect_context_package(std::string_view package_id);
RequestLine profile();

// `local_hour` is the hour (0 to 23) of the moment of the call in the user's calendar.
RequestLine next_semantic_interjection(bool interruption_safe, int local_hour);
struct RouteDeliveryInput {
  double relevance = 0;
  double minimum = 0;
  bool policy_allows = false;
  bool fresh = false;
  bool muted = false;
  bool cooling_down = false;
  bool within_budget = false;
  bool agent_can_act = false;
  bool requires_human = false;
  bool interruption_safe = false;
};
// Relevances go as thousandths, rounded half away from zero; policy_available is always true.
RequestLine route_delivery(const RouteDeliveryInput& input);
RequestLine record_human_delivery(std::int64_t node_id, std::int64_t relevance_millis, std::string_view route,
                                  std::string_view reason);
RequestLine record_human_outcome(std::string_view package_id, std::string_view outcome);
RequestLine record_interjection_outcome(std::optional<std::int64_t> node_id, std::string_view kind,
                                        std::string_view outcome, std::optional<double> confidence,
                                        std::optional<std::int64_t> sources);
RequestLine set_interjection_kind_stance(std::string_view kind, std::optional<std::string_view> stance);
RequestLine reset_interjection_learning();
RequestLine interjection_signals();
RequestLine set_delivery_policy(bool enabled, std::int64_t daily_limit, std::int64_t retry_minutes, bool reopened,
                                std::optional<std::int64_t> quiet_start, std::optional<std::int64_t> quiet_end);

}  // namespace requests
}  // namespace vesk_app
