// Reading the body of a Messages API reply with a success status.

#include "hosted/reply_text.h"

#include <nlohmann/json.hpp>

namespace vesk_relate::hosted {

std::expected<std::string, RelateError> reply_text(std::string_view body) {
  using nlohmann::json;
  // Without exceptions: every failure of the reader, a number out of range included, is "not JSON".
  const json value = json::parse(body, nullptr, false);
  if (value.is_discarded()) return std::unexpected(RelateError::protocol("not JSON"));
  const auto no_text = [] { return std::unexpected(RelateError::protocol("no text block in the reply")); };
  if (!value.is_object()) return no_text();
  if (const auto stop = value.find("stop_reason"); stop != value.end() && *stop == "refusal")
    return std::unexpected(RelateError::protocol("the model declined this batch (stop_reason: refusal)"));
  const auto content = value.find("content");
  if (content == value.end() || !content->is_array()) return no_text();
  for (const json& block : *content) {
    if (!block.is_object()) continue;
    const auto type = block.find("type");
    if (type == block.end() || *type != "text") continue;
    // The first text block decides, even when its text is not a string.
    const auto text = block.find("text");
    if (text == block.end() || !text->is_string()) return no_text();
    return text->get<std::string>();
  }
  return no_text();
}

}  // namespace vesk_relate::hosted
