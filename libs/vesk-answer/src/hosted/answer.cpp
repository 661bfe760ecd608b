// One answer: the redacted question and snippets sent, the structured reply read, the claims
// checked against what was sent and against the user's corrections.

#include <nlohmann/json.hpp>

#include "answer_reply.h"
#include "json_text.h"
#include "service_request.h"
#include "user_message.h"
#include "vesk_answer/hosted/claims.h"
#include "vesk_answer/hosted/completion.h"
#include "vesk_answer/hosted/corrections.h"
#include "vesk_answer/hosted/hosted.h"
#include "vesk_answer/redact.h"
#include "vesk_base/try.h"
#include "vesk_base/unicode.h"

namespace vesk_answer::hosted {
namespace {

// Far above any answer of a few cited sentences; a larger body is not read.
constexpr std::size_t kMaxAnswerReplyBytes = 1 << 20;

AnswerError other(std::string message) { return AnswerError{AnswerError::Other{std::move(message)}}; }

std::string joined_texts(const std::vector<Claim>& claims) {
  std::string out;
  for (const Claim& claim : claims) {
    if (!out.empty()) out += ' ';
    out += claim.text;
  }
  return out;
}

}  // namespace

std::expected<Answer, AnswerError> Hosted::answer(const Ask& ask) const {
  if (!config_.enabled) return std::unexpected(AnswerError{AnswerError::NotEnabled{}});
  if (auto enrolled = ensure_enrolled(); !enrolled) return std::unexpected(other(std::move(enrolled.error())));

  const redact::Redacted redacted = redact::redact(user_message(ask));
  Answer answer;
  answer.outbound = Outbound{config_.url, config_.model, json_text::write(completion_body(config_, redacted.text)),
                             redacted.pairs.size()};

  ServiceRequest request;
  request.url = config_.url;
  request.bearer = credential_;
  request.body = answer.outbound.body;
  request.timeout_secs = config_.timeout_secs;
  request.max_reply_bytes = kMaxAnswerReplyBytes;
  const auto reply = post_json(request);
  if (!reply) return std::unexpected(other(describe(reply.error(), config_.timeout_secs)));
  if (reply->status >= 400) {
    return std::unexpected(AnswerError{AnswerError::Http{static_cast<std::uint16_t>(reply->status), reply->reason,
                                                         reset_at(reply->header("x-ratelimit-reset"))}});
  }
  if (!vesk_base::unicode::is_valid_utf8(reply->body))
    return std::unexpected(other("the reply body is not UTF-8 text"));
  const auto body = json_text::read(reply->body);
  if (!body) return std::unexpected(other(body.error()));

  const std::string text = VESK_TRY(answer_text(*body));
  const auto structured = structured_json(text);
  if (!structured) {
    return std::unexpected(unusable(text.find('{') != std::string::npos
                                        ? "the provider returned malformed structured answer JSON"
                                        : "the provider returned prose instead of cited answer JSON"));
  }
  if (!structured->is_object() || !structured->contains("claims") || !(*structured)["claims"].is_array())
    return std::unexpected(unusable("the provider returned no claims"));

  ClaimsFrom from = claims_from(structured->at("claims"), redacted, ask.snippets);
  answer.miscited_citations = from.miscited;
  answer.dropped_claims = from.dropped;
  if (from.claims.empty() && ask.corrections.empty())
    return std::unexpected(unusable("the provider returned no usable claims"));
  answer.claims = from.claims.empty() ? std::vector<Claim>{} : apply_corrections(std::move(from.claims), ask);
  answer.text = answer.claims.empty() ? std::string(correction_conflict_text(ask.question)) : joined_texts(answer.claims);
  return answer;
}

}  // namespace vesk_answer::hosted
