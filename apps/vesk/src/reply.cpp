// Reading replies: one JSON object per line, error replies dropped.
#include "vesk_app/reply.h"

#include <limits>
#include <variant>

#include "vesk_proto/response.h"

namespace vesk_app {

namespace json = vesk_server::proto::json;

std::optional<Reply> parse_reply(std::string_view line) {
  auto value = json::parse(line, vesk_server::proto::kMaxResponseBytes);
  if (!value) return std::nullopt;
  auto* object = std::get_if<json::Object>(&value->v);
  if (object == nullptr) return std::nullopt;
  // The daemon's error text is not passed on: every failure reads as no reply.
  if (string_member(*object, "kind") == "error") return std::nullopt;
  return std::move(*object);
}

bool is_ok(const std::optional<Reply>& reply) { return reply && string_member(*reply, "kind") == "ok"; }

const JsonValue* member(const Reply& reply, std::string_view name) {
  for (auto it = reply.rbegin(); it != reply.rend(); ++it)
    if (it->name == name) return &it->value;
  return nullptr;
}

std::optional<bool> bool_member(const Reply& reply, std::string_view name) {
  const JsonValue* v = member(reply, name);
  if (v == nullptr) return std::nullopt;
  if (auto* b = std::get_if<bool>(&v->v)) return *b;
  return std::nullopt;
}

std::optional<std::int64_t> int_member(const Reply& reply, std::string_view name) {
  const JsonValue* v = member(reply, name);
  if (v == nullptr) return std::nullopt;
  return int_value(*v);
}

std::optional<std::int64_t> int_value(const JsonValue& value) {
  const JsonValue* v = &value;
  if (auto* i = std::get_if<std::int64_t>(&v->v)) return *i;
  if (auto* u = std::get_if<std::uint64_t>(&v->v)) {
    if (*u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return static_cast<std::int64_t>(*u);
  }
  return std::nullopt;
}

std::optional<double> number_member(const Reply& reply, std::string_view name) {
  const JsonValue* v = member(reply, name);
  if (v == nullptr) return std::nullopt;
  return number_value(*v);
}

std::optional<double> number_value(const JsonValue& value) {
  const JsonValue* v = &value;
  if (auto* d = std::get_if<double>(&v->v)) return *d;
  if (auto* i = std::get_if<std::int64_t>(&v->v)) return static_cast<double>(*i);
  if (auto* u = std::get_if<std::uint64_t>(&v->v)) return static_cast<double>(*u);
  return std::nullopt;
}

std::optional<std::string> string_member(const Reply& reply, std::string_view name) {
  const JsonValue* v = member(reply, name);
  if (v == nullptr) return std::nullopt;
  if (auto* s = std::get_if<std::string>(&v->v)) return *s;
  return std::nullopt;
}

std::vector<const Reply*> objects_of(const Reply& reply, std::string_view name) {
  std::vector<const Reply*> out;
  const JsonValue* v = member(reply, name);
  if (v == nullptr) return out;
  if (auto* list = std::get_if<json::Array>(&v->v))
    for (const JsonValue& e : *list)
      if (auto* o = std::get_if<json::Object>(&e.v)) out.push_back(o);
  return out;
}

std::optional<std::vector<std::int64_t>> int_list(const Reply& reply, std::string_view name) {
  const JsonValue* v = member(reply, name);
  if (v == nullptr) return std::nullopt;
  auto* list = std::get_if<json::Array>(&v->v);
  if (list == nullptr) return std::nullopt;
  std::vector<std::int64_t> out;
  for (const JsonValue& e : *list) {
    auto i = int_value(e);
    if (!i) return std::nullopt;
    out.push_back(*i);
  }
  return out;
}

}  // namespace vesk_app
