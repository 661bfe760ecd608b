#pragma once
// The one failure of reading a request or a reply line.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vesk_server::proto {

enum class ReadCategory : std::uint8_t {
  syntax,        // not JSON (also trailing characters, nesting too deep, input too large)
  data,          // JSON, but not a message of this protocol
  end_of_input,  // the text ends inside a value
  io,            // reading the input failed; never produced for a text held in memory
};

struct ReadError {
  ReadCategory category = ReadCategory::syntax;
  // One-based line, and column in bytes from the start of that line. Line 0 (column 0) means the
  // fault was found while members were matched, after the text itself had been read.
  std::size_t line = 0;
  std::size_t column = 0;
  // The reader's own wording; for replies it is the wire text, for requests a diagnostic only.
  std::string message;

  bool has_position() const { return line != 0; }
  // The message, followed by " at line {} column {}" when the fault has a position.
  std::string text() const;
  bool operator==(const ReadError&) const = default;
};

// The server's wording of a category: "not valid JSON", "unexpected shape or type", "ended early",
// "could not be read".
std::string_view category_text(ReadCategory category);

// "malformed request: {category} at line {} column {}": the message of the error reply to a line
// that is not a readable request. It never carries the reader's own message.
std::string malformed_request_message(const ReadError& error);

}  // namespace vesk_server::proto
