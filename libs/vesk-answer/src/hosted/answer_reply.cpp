// Where the answer text sits in a chat-completions reply, the fall-backs when it is not there, and
// the claims read out of it.

#include "answer_reply.h"

#include <charconv>

#include <nlohmann/json.hpp>

#include "json_text.h"
#include "vesk_answer/hosted/claims.h"
#include "vesk_answer/hosted/completion.h"
#include "vesk_answer/hosted/corrections.h"
#include "vesk_base/try.h"
#include "vesk_base/unicode.h"

namespace vesk_answer::hosted {
namespace {

using nlohmann::json;

// The member of an object, or null when the value is no object or has no such member.
const json* member(const json& value, std::string_view name) {
  // Returning null for a non-object lets callers probe any reply value without checking its type
  // first.
  if (!value.is_object()) return nullptr;
  const auto it = value.find(name);
  return it == value.end() ? nullptr : &*it;
}

// The arguments of the first tool call named submit_cited_answer; the search ends at a call of that
// name whose arguments are missing or neither an object nor a string.
std::optional<std::string> tool_arguments(const json& message) {
  // A missing or non-array tool_calls gives none, so the caller falls back to the message content.
  const json* calls = member(message, "tool_calls");
  if (calls == nullptr || !calls->is_array()) return std::nullopt;
  for (const json& call : *calls) {
    const json* function = member(call, "function");
    if (function == nullptr || !function->is_object()) continue;
    const json* name = member(*function, "name");
    // Calls without a function object or with another name are passed over; the first call with
    // the right name decides the result.
    if (name == nullptr || *name != "submit_cited_answer") continue;
    const json* arguments = member(*function, "arguments");
    if (arguments == nullptr) return std::nullopt;
    // Object arguments are written back to text so both forms go through the same structured_json
    // reading.
    if (arguments->is_object()) return json_text::write(*arguments);
    if (arguments->is_string()) return arguments->get<std::string>();
    return std::nullopt;
  }
  return std::nullopt;
}

// Separates claims with one space and adds none at either end; no claims give the empty text.
std::string joined_texts(const std::vector<Claim>& claims) {
  std::string out;
  for (const Claim& claim : claims) {
    if (!out.empty()) out += ' ';
    out += claim.text;
  }
  return out;
}

}  // namespace

AnswerError unusable(std::string_view sentence) {
  return AnswerError{AnswerError::Http{200, std::string(sentence), std::nullopt}};
}

std::optional<std::int64_t> reset_at(std::optional<std::string_view> header) {
  if (!header) return std::nullopt;
  std::string_view text = *header;
  const bool negative = text.starts_with('-');
  // The sign is stripped because from_chars takes no leading plus; the digit check then rejects a
  // second sign, spaces or a fraction, so "+17" gives 17 and "1.5" none.
  if (text.starts_with('+') || negative) text.remove_prefix(1);
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  // Read with the sign so that the most negative value still fits.
  const std::string signed_text = (negative ? "-" : "") + std::string(text);
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(signed_text.data(), signed_text.data() + signed_text.size(), value);
  // Out-of-range values fail here: "9223372036854775808" gives none while "-9223372036854775808"
  // fits.
  if (ec != std::errc{} || end != signed_text.data() + signed_text.size()) return std::nullopt;
  return value;
}

std::expected<std::string, AnswerError> answer_text(const json& reply) {
  const json* choices = member(reply, "choices");
  // Only the first choice is looked at; later choices are ignored.
  const json* choice = choices != nullptr && choices->is_array() && !choices->empty() ? &(*choices)[0] : nullptr;
  std::optional<std::string> text;
  bool truncated = false;
  if (choice != nullptr) {
    const json* finish = member(*choice, "finish_reason");
    truncated = finish != nullptr && *finish == "length";
    const json* message = member(*choice, "message");
    if (message != nullptr && message->is_object()) {
      text = tool_arguments(*message);
      // Tool arguments win over the content; empty content counts as none.
      if (!text) {
        const json* content = member(*message, "content");
        if (content != nullptr && content->is_string() && !content->get_ref<const std::string&>().empty())
          text = content->get<std::string>();
      }
    }
  }
  // Missing text is reported before truncation, so a cut-off reply that carries nothing reads as
  // no content.
  if (!text) return std::unexpected(unusable("the provider returned no content"));
  if (truncated) return std::unexpected(unusable("the provider truncated the structured answer"));
  return std::move(*text);
}

std::expected<Answer, AnswerError> answer_from_reply(std::string_view body, const Ask& ask,
                                                     const redact::Redacted& redacted) {
  const auto other = [](std::string message) {
    return std::unexpected(AnswerError{AnswerError::Other{std::move(message)}});
  };
  // Body-level failures (not UTF-8, not JSON) are Other, while replies that parse but hold no
  // usable answer are status-200 Http failures.
  if (!vesk_base::unicode::is_valid_utf8(body)) return other("the reply body is not UTF-8 text");
  const auto reply = json_text::read(body);
  if (!reply) return other(reply.error());

  const std::string text = VESK_TRY(answer_text(*reply));
  const auto structured = structured_json(text);
  if (!structured) {
    // The message tells malformed JSON from plain prose by whether the text holds any opening
    // brace.
    return std::unexpected(unusable(text.find('{') != std::string::npos
                                        ? "the provider returned malformed structured answer JSON"
                                        : "the provider returned prose instead of cited answer JSON"));
  }
  const auto claims = structured->is_object() ? structured->find("claims") : structured->end();
  if (!structured->is_object() || claims == structured->end() || !claims->is_array())
    return std::unexpected(unusable("the provider returned no claims"));

  ClaimsFrom from = claims_from(*claims, redacted, ask.snippets);
  Answer answer;
  answer.miscited_citations = from.miscited;
  answer.dropped_claims = from.dropped;
  // With no surviving claims, an ask without corrections fails; with corrections the empty list
  // becomes the conflict sentence below.
  if (from.claims.empty() && ask.corrections.empty())
    return std::unexpected(unusable("the provider returned no usable claims"));
  answer.claims = from.claims.empty() ? std::vector<Claim>{} : apply_corrections(std::move(from.claims), ask);
  // The conflict sentence stands in both when the model gave no usable claim and when corrections
  // removed every one.
  answer.text = answer.claims.empty() ? std::string(correction_conflict_text(ask.question)) : joined_texts(answer.claims);
  return answer;
}

}  // namespace vesk_answer::hosted
