// Reading the list members of replies.
#include "vesk_app/reply_lists.h"

#include <variant>

namespace vesk_app {

const JsonArray* any_list(const Reply& reply, std::string_view name) {
  const JsonValue* v = member(reply, name);
  return v == nullptr ? nullptr : std::get_if<JsonArray>(&v->v);
}

std::optional<std::vector<const Reply*>> object_list(const Reply& reply, std::string_view name) {
  const JsonArray* list = any_list(reply, name);
  if (list == nullptr) return std::nullopt;
  std::vector<const Reply*> out;
  for (const JsonValue& e : *list) {
    const auto* object = std::get_if<Reply>(&e.v);
    if (object == nullptr) return std::nullopt;
    out.push_back(object);
  }
  return out;
}

std::optional<std::vector<const JsonArray*>> row_list(const Reply& reply, std::string_view name) {
  const JsonArray* list = any_list(reply, name);
  if (list == nullptr) return std::nullopt;
  std::vector<const JsonArray*> out;
  for (const JsonValue& e : *list) {
    const auto* row = std::get_if<JsonArray>(&e.v);
    if (row == nullptr) return std::nullopt;
    out.push_back(row);
  }
  return out;
}

std::optional<std::string> text_value(const JsonValue& value) {
  if (const auto* s = std::get_if<std::string>(&value.v)) return *s;
  return std::nullopt;
}

}  // namespace vesk_app
