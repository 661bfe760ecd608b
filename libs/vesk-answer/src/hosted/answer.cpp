// One answer: the redacted question and snippets sent, the structured reply read, the claims
// checked against what was sent and against the user's corrections.

#include <nlohmann/json.hpp>

#include "answer_reply.h"
#include "json_text.h"
#include "service_request.h"
#include "user_message.h"
#include "vesk_answer/hosted/completion.h"
#include "vesk_answer/hosted/hosted.h"
#include "vesk_answer/redact.h"
#include "vesk_base/try.h"

namespace vesk_answer::hosted {
namespace {

// Far above any answer of a few cited sentences; a larger body is not read.
constexpr std::size_t kMaxAnswerReplyBytes = 1 << 20;

AnswerError other(std::string message) { return AnswerError{AnswerError::Other{std::move(message)}}; }

}  // namespace

std::expected<Answer, AnswerError> Hosted::answer(const Ask& ask) const {
  if (!config_.enabled) return std::unexpected(AnswerError{AnswerError::NotEnabled{}});
  if (auto enrolled = ensure_enrolled(); !enrolled) return std::unexpected(other(std::move(enrolled.error())));

  const redact::Redacted redacted = redact::redact(user_message(ask));
  Outbound outbound{config_.url, config_.model, json_text::write(completion_body(config_, redacted.text)),
                    redacted.pairs.size()};

  ServiceRequest request;
  request.url = config_.url;
  request.bearer = credential_;
  request.body = outbound.body;
  request.timeout_secs = config_.timeout_secs;
  request.max_reply_bytes = kMaxAnswerReplyBytes;
  const auto reply = post_json(request);
  if (!reply) return std::unexpected(other(describe(reply.error(), config_.timeout_secs)));
  if (reply->status >= 400) {
    return std::unexpected(AnswerError{AnswerError::Http{static_cast<std::uint16_t>(reply->status), reply->reason,
                                                         reset_at(reply->header("x-ratelimit-reset"))}});
  }
  Answer answer = VESK_TRY(answer_from_reply(reply->body, ask, redacted));
  answer.outbound = std::move(outbound);
  return answer;
}

}  // namespace vesk_answer::hosted
