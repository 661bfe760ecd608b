// The failure of reading a line, and how the server words it.

#include "vesk_proto/read_error.h"

#include <fmt/format.h>

#include "vesk_base/enum_table.h"

namespace vesk_server::proto {

// The position is added only when the error has one.
std::string ReadError::text() const {
  if (!has_position()) return message;
  return fmt::format("{} at line {} column {}", message, line, column);
}

namespace {

constexpr auto kCategoryTexts = vesk_base::enum_table<ReadCategory>({
    {ReadCategory::syntax, "not valid JSON"},
    {ReadCategory::data, "unexpected shape or type"},
    {ReadCategory::end_of_input, "ended early"},
    {ReadCategory::io, "could not be read"},
});

}  // namespace

std::string_view category_text(ReadCategory category) { return kCategoryTexts.text(category); }

std::string malformed_request_message(const ReadError& error) {
  return fmt::format("malformed request: {} at line {} column {}", category_text(error.category), error.line,
                     error.column);
}

}  // namespace vesk_server::proto
