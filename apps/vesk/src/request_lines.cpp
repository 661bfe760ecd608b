// The request builders, written with the protocol's own JSON writer.
#include "vesk_app/request_lines.h"

#include <cmath>

#include "vesk_proto/codec.h"
#include "vesk_proto/json_write.h"

namespace vesk_app::requests {
namespace {

namespace proto = vesk_server::proto;
using proto::codec::Codec;

// One request object: "op" first, then the members in the order they are added.
class Line {
 public:
  explicit Line(std::string_view op) : writer_(text_) {
    writer_.open();
    text("op", op);
  }
  Line& text(std::string_view name, std::string_view value) {
    writer_.name(name);
    proto::write_string(text_, value);
    return *this;
  }
  Line& integer(std::string_view name, std::int64_t value) {
    writer_.name(name);
    Codec<std::int64_t>::write(text_, value);
    return *this;
  }
  Line& boolean(std::string_view name, bool value) {
    writer_.name(name);
    Codec<bool>::write(text_, value);
    return *this;
  }
  // The daemon expects the member: absent is written as null.
  Line& integer_or_null(std::string_view name, std::optional<std::int64_t> value) {
    writer_.name(name);
    Codec<std::optional<std::int64_t>>::write(text_, value);
    return *this;
  }
  // Absent is left out.
  Line& maybe_integer(std::string_view name, std::optional<std::int64_t> value) {
    return value ? integer(name, *value) : *this;
  }
  Line& maybe_text(std::string_view name, std::optional<std::string_view> value) {
    return value ? text(name, *value) : *this;
  }
  Line& maybe_number(std::string_view name, std::optional<double> value) {
    if (!value) return *this;
    writer_.name(name);
    proto::write_double(text_, *value);
    return *this;
  }
  Line& integers(std::string_view name, std::span<const std::int64_t> values) {
    writer_.name(name);
    Codec<std::vector<std::int64_t>>::write(text_, std::vector<std::int64_t>(values.begin(), values.end()));
    return *this;
  }
  RequestLine done(Lane lane = Lane::asks) {
    writer_.close();
    return {std::move(text_), lane};
  }

 private:
  std::string text_;
  proto::ObjectWriter writer_;
};

std::int64_t millis(double relevance) { return static_cast<std::int64_t>(std::llround(relevance * 1000.0)); }

}  // namespace

RequestLine hello() { return Line("hello").done(); }
RequestLine status() { return Line("status").done(); }
RequestLine connections() { return Line("connections").done(); }
RequestLine complete_onboarding(bool answer_generation, bool embeddings, bool relations, bool profile) {
  return Line("complete_onboarding")
      .boolean("answer_generation", answer_generation)
      .boolean("embeddings", embeddings)
      .boolean("relations", relations)
      .boolean("profile", profile)
      .done();
}
RequestLine set_capture(bool paused, std::optional<std::int64_t> until_ms) {
  return Line("set_capture").boolean("paused", paused).integer_or_null("until_ms", until_ms).done();
}
RequestLine set_injection(bool enabled, std::optional<std::int64_t> until_ms) {
  return Line("set_injection").boolean("enabled", enabled).integer_or_null("until_ms", until_ms).done();
}
RequestLine set_tier(std::string_view name, bool enabled) {
  return Line("set_tier").text("name", name).boolean("enabled", enabled).done();
}

RequestLine ask(std::string_view question) { return Line("ask").text("question", question).done(Lane::answers); }
RequestLine search(std::string_view query, std::int64_t limit) {
  return Line("search").text("query", query).integer("limit", limit).done();
}
RequestLine top(std::int64_t limit) { return Line("top").integer("limit", limit).done(); }
RequestLine proposals(std::int64_t limit) { return Line("proposals").integer("limit", limit).done(); }
RequestLine judge_merge(std::int64_t proposal_id, std::optional<std::int64_t> keep) {
  return Line("judge_merge").integer("proposal_id", proposal_id).integer_or_null("keep", keep).done();
}
RequestLine rename(std::int64_t node_id, std::string_view label) {
  return Line("rename").integer("node_id", node_id).text("label", label).done();
}
RequestLine relations(std::int64_t node_id) { return Line("relations").integer("node_id", node_id).done(); }
RequestLine relation_evidence(std::int64_t edge_id) {
  return Line("relation_evidence").integer("edge_id", edge_id).done();
}
RequestLine reject_relation(std::int64_t edge_id) { return Line("reject_relation").integer("edge_id", edge_id).done(); }
RequestLine why(std::int64_t node_id) { return Line("why").integer("node_id", node_id).done(); }
RequestLine frame(std::int64_t frame_id) { return Line("frame").integer("frame_id", frame_id).done(); }
RequestLine correct_claim(std::string_view claim_text, std::string_view judgement,
                          std::span<const std::int64_t> frame_ids) {
  return Line("correct_claim")
      .text("claim_text", claim_text)
      .text("judgement", judgement)
      .integers("frame_ids", frame_ids)
      .done();
}
RequestLine forget_entity_preview(std::int64_t node_id) {
  return Line("forget_entity_preview").integer("node_id", node_id).done();
}
RequestLine forget_entity(std::int64_t node_id) { return Line("forget_entity").integer("node_id", node_id).done(); }

RequestLine block_app(std::string_view bundle_id, std::optional<std::string_view> app_name) {
  return Line("block_app").text("bundle_id", bundle_id).maybe_text("app_name", app_name).done();
}
RequestLine forget_app_preview(std::string_view bundle_id) {
  return Line("forget_app_preview").text("bundle_id", bundle_id).done();
}
RequestLine forget_app(std::string_view bundle_id) { return Line("forget_app").text("bundle_id", bundle_id).done(); }
RequestLine forget_rule_preview(std::string_view kind, std::string_view value) {
  return Line("forget_rule_preview").text("kind", kind).text("value", value).done();
}
RequestLine forget_rule(std::string_view kind, std::string_view value) {
  return Line("forget_rule").text("kind", kind).text("value", value).done();
}
RequestLine app_blocks() { return Line("app_blocks").done(); }
RequestLine unblock_app(std::int64_t rule_id) { return Line("unblock_app").integer("rule_id", rule_id).done(); }
RequestLine website_blocks() { return Line("website_blocks").done(); }
RequestLine block_website(std::string_view host) { return Line("block_website").text("host", host).done(); }
RequestLine unblock_website(std::int64_t rule_id) {
  return Line("unblock_website").integer("rule_id", rule_id).done();
}
RequestLine window_title_blocks() { return Line("window_title_blocks").done(); }
RequestLine block_window_title(std::string_view phrase) {
  return Line("block_window_title").text("phrase", phrase).done();
}
RequestLine unblock_window_title(std::int64_t rule_id) {
  return Line("unblock_window_title").integer("rule_id", rule_id).done();
}

RequestLine delete_expired_pixels() { return Line("delete_expired_pixels").done(); }
RequestLine recent_deliveries(std::int64_t limit) { return Line("recent_deliveries").integer("limit", limit).done(); }
RequestLine inspect_context_package(std::string_view package_id) {
  return Line("inspect_context_package").text("package_id", package_id).done();
}
RequestLine profile() { return Line("profile").done(); }

RequestLine next_semantic_interjection(bool interruption_safe, int local_hour) {
  return Line("next_semantic_interjection")
      .boolean("interruption_safe", interruption_safe)
      .integer("local_hour", local_hour)
      .done();
}
RequestLine route_delivery(const RouteDeliveryInput& in) {
  return Line("route_delivery")
      .integer("relevance_millis", millis(in.relevance))
      .integer("minimum_relevance_millis", millis(in.minimum))
      .boolean("policy_available", true)
      .boolean("policy_allows", in.policy_allows)
      .boolean("fresh", in.fresh)
      .boolean("muted", in.muted)
      .boolean("cooling_down", in.cooling_down)
      .boolean("within_budget", in.within_budget)
      .boolean("agent_can_act", in.agent_can_act)
      .boolean("requires_human", in.requires_human)
      .boolean("interruption_safe", in.interruption_safe)
      .done();
}
RequestLine record_human_delivery(std::int64_t node_id, std::int64_t relevance_millis, std::string_view route,
                                  std::string_view reason) {
  return Line("record_human_delivery")
      .integer("node_id", node_id)
      .integer("relevance_millis", relevance_millis)
      .text("route", route)
      .text("reason", reason)
      .done();
}
RequestLine record_human_outcome(std::string_view package_id, std::string_view outcome) {
  return Line("record_human_outcome").text("package_id", package_id).text("outcome", outcome).done();
}
RequestLine record_interjection_outcome(std::optional<std::int64_t> node_id, std::string_view kind,
                                        std::string_view outcome, std::optional<double> confidence,
                                        std::optional<std::int64_t> sources) {
  return Line("record_interjection_outcome")
      .maybe_integer("node_id", node_id)
      .text("item_kind", kind)
      .text("outcome", outcome)
      .maybe_number("confidence", confidence)
      .maybe_integer("sources", sources)
      .done();
}
RequestLine set_interjection_kind_stance(std::string_view kind, std::optional<std::string_view> stance) {
  return Line("set_interjection_kind_stance").text("item_kind", kind).maybe_text("stance", stance).done();
}
RequestLine reset_interjection_learning() { return Line("reset_interjection_learning").done(); }
RequestLine interjection_signals() { return Line("interjection_signals").done(); }
RequestLine set_delivery_policy(bool enabled, std::int64_t daily_limit, std::int64_t retry_minutes, bool reopened,
                                std::optional<std::int64_t> quiet_start, std::optional<std::int64_t> quiet_end) {
  return Line("set_delivery_policy")
      .boolean("human_enabled", enabled)
      .integer("daily_limit", daily_limit)
      .integer("retry_minutes", retry_minutes)
      .boolean("reopened_enabled", reopened)
      .maybe_integer("quiet_start_hour", quiet_start)
      .maybe_integer("quiet_end_hour", quiet_end)
      .done();
}

}  // namespace vesk_app::requests
