#pragma once
// Transcript lines read into record shapes: only the listed keys are kept, each at most once and
// of its JSON type; a record may also be an array of exactly its values in order.

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

#include "vesk_base/unicode.h"

namespace vesk_extract::sessions {

enum class FieldKind { string, record, any };

struct Field {
  std::string_view name;
  FieldKind kind;
  std::span<const Field> nested = {};  // the shape of a `record` field
};
using Shape = std::span<const Field>;

// Nesting deeper than this makes a line malformed: no line may exhaust the stack or memory by depth.
inline constexpr std::size_t kMaxRecordDepth = 256;

// The line as an object holding the shape's fields that are present (null is absent), nested
// records in the same form; none when the line is not exactly one record of the shape.
std::optional<nlohmann::json> read_record(std::string_view line, Shape shape);

// Calls `each(line)` for every line that is not blank after dropping one trailing "\r".
template <class Each>
void for_each_line(std::string_view contents, Each&& each) {
  std::size_t start = 0;
  while (start < contents.size()) {
    auto end = contents.find('\n', start);
    if (end == std::string_view::npos) end = contents.size();
    auto line = contents.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!vesk_base::unicode::is_blank(line)) each(line);
    start = end + 1;
  }
}

}  // namespace vesk_extract::sessions
