// Where the answer text sits in a chat-completions reply, and the fall-backs when it is not there.

#include "answer_reply.h"

#include <charconv>

#include <nlohmann/json.hpp>

#include "json_text.h"

namespace vesk_answer::hosted {
namespace {

using nlohmann::json;

// The member of an object, or null when the value is no object or has no such member.
const json* member(const json& value, std::string_view name) {
  if (!value.is_object()) return nullptr;
  const auto it = value.find(name);
  return it == value.end() ? nullptr : &*it;
}

// The arguments of the first tool call named submit_cited_answer; the search ends at a call of that
// name whose arguments are missing or neither an object nor a string.
std::optional<std::string> tool_arguments(const json& message) {
  const json* calls = member(message, "tool_calls");
  if (calls == nullptr || !calls->is_array()) return std::nullopt;
  for (const json& call : *calls) {
    const json* function = member(call, "function");
    if (function == nullptr || !function->is_object()) continue;
    const json* name = member(*function, "name");
    if (name == nullptr || *name != "submit_cited_answer") continue;
    const json* arguments = member(*function, "arguments");
    if (arguments == nullptr) return std::nullopt;
    if (arguments->is_object()) return json_text::write(*arguments);
    if (arguments->is_string()) return arguments->get<std::string>();
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

AnswerError unusable(std::string_view sentence) {
  return AnswerError{AnswerError::Http{200, std::string(sentence), std::nullopt}};
}

std::optional<std::int64_t> reset_at(std::optional<std::string_view> header) {
  if (!header) return std::nullopt;
  std::string_view text = *header;
  const bool negative = text.starts_with('-');
  if (text.starts_with('+') || negative) text.remove_prefix(1);
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  // Read with the sign so that the most negative value still fits.
  const std::string signed_text = (negative ? "-" : "") + std::string(text);
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(signed_text.data(), signed_text.data() + signed_text.size(), value);
  if (ec != std::errc{} || end != signed_text.data() + signed_text.size()) return std::nullopt;
  return value;
}

std::expected<std::string, AnswerError> answer_text(const json& reply) {
  const json* choices = member(reply, "choices");
  const json* choice = choices != nullptr && choices->is_array() && !choices->empty() ? &(*choices)[0] : nullptr;
  std::optional<std::string> text;
  bool truncated = false;
  if (choice != nullptr) {
    const json* finish = member(*choice, "finish_reason");
    truncated = finish != nullptr && *finish == "length";
    const json* message = member(*choice, "message");
    if (message != nullptr && message->is_object()) {
      text = tool_arguments(*message);
      if (!text) {
        const json* content = member(*message, "content");
        if (content != nullptr && content->is_string() && !content->get_ref<const std::string&>().empty())
          text = content->get<std::string>();
      }
    }
  }
  if (!text) return std::unexpected(unusable("the provider returned no content"));
  if (truncated) return std::unexpected(unusable("the provider truncated the structured answer"));
  return std::move(*text);
}

}  // namespace vesk_answer::hosted
