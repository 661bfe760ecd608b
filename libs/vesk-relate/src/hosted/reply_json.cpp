// Prefill, reply object and repair of model-written JSON.

#include "vesk_relate/hosted/reply_json.h"

#include <nlohmann/json.hpp>

#include "vesk_base/unicode.h"

namespace vesk_relate::hosted {

namespace unicode = vesk_base::unicode;

// After leading blanks, a reply that opens with { followed by the quoted member is returned as is;
// any other reply gets the prefill put in front. E.g. with member entities, ` {"entities":[]}`
// stays as it is, while `[{"label":"x"}]}` becomes the prefill followed by that text.
std::string glue_prefill(std::string_view reply, std::string_view prefill, std::string_view member) {
  std::string_view rest = unicode::trim_start(reply);
  if (rest.starts_with('{')) {
    rest = unicode::trim_start(rest.substr(1));
    if (rest.size() >= member.size() + 2 && rest.front() == '"' && rest.substr(1, member.size()) == member &&
        rest[member.size() + 1] == '"')
      return std::string(reply);
  }
  std::string out(prefill);
  out.append(reply);
  return out;
}

// Only the text from the first { to the last } is parsed, so prose around the object is ignored.
// If that fails, one repaired attempt follows. Parsing runs without exceptions, so a failure shows
// as nullopt.
std::optional<nlohmann::json> reply_object(std::string_view reply) {
  const auto first = reply.find('{');
  const auto last = reply.rfind('}');
  if (first == std::string_view::npos || last == std::string_view::npos || last < first) return std::nullopt;
  const std::string_view span = reply.substr(first, last - first + 1);
  nlohmann::json value = nlohmann::json::parse(span, nullptr, false);
  if (value.is_discarded()) value = nlohmann::json::parse(repair(span), nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

// Returns nullopt unless the reply holds an object whose member is an array.
std::optional<nlohmann::json> json_array(std::string_view reply, std::string_view member) {
  auto object = reply_object(reply);
  if (!object || !object->is_object()) return std::nullopt;
  const auto found = object->find(member);
  if (found == object->end() || !found->is_array()) return std::nullopt;
  // Moved, never copied: a copy of a deeply nested value would recurse once per level.
  return std::move(*found);
}

// Cuts the text after the last "}," to drop a partial trailing element, then appends one closer
// per unmatched opener, every ] before any }. E.g. `{"a":[{"x":1},{"y` is cut to `{"a":[{"x":1}`.
// That has 3 openers and 1 closer, so ] then } are added, giving `{"a":[{"x":1}]}`.
std::string repair(std::string_view text) {
  const auto pair = text.rfind("},");
  std::string out(pair == std::string_view::npos ? text : text.substr(0, pair + 1));
  std::size_t braces_open = 0, brackets_open = 0, braces_closed = 0, brackets_closed = 0;
  for (char c : out) {
    braces_open += c == '{';
    brackets_open += c == '[';
    braces_closed += c == '}';
    brackets_closed += c == ']';
  }
  const std::size_t openers = braces_open + brackets_open;
  const std::size_t closers = braces_closed + brackets_closed;
  for (std::size_t missing = openers > closers ? openers - closers : 0; missing > 0; --missing) {
    if (brackets_open > brackets_closed) {
      out.push_back(']');
      ++brackets_closed;
    } else {
      out.push_back('}');
      ++braces_closed;
    }
  }
  return out;
}

}  // namespace vesk_relate::hosted
