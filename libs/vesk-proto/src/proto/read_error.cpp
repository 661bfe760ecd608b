#include "vesk_server/proto/read_error.h"

#include <fmt/format.h>

namespace vesk_server::proto {

std::string ReadError::text() const {
  if (!has_position()) return message;
  return fmt::format("{} at line {} column {}", message, line, column);
}

std::string_view category_text(ReadCategory category) {
  switch (category) {
    case ReadCategory::syntax: return "not valid JSON";
    case ReadCategory::data: return "unexpected shape or type";
    case ReadCategory::end_of_input: return "ended early";
    case ReadCategory::io: return "could not be read";
  }
  return "not valid JSON";
}

std::string malformed_request_message(const ReadError& error) {
  return fmt::format("malformed request: {} at line {} column {}", category_text(error.category), error.line,
                     error.column);
}

}  // namespace vesk_server::proto
