#pragma once
// Reading and writing the JSON of the answer service: bounded nesting on the way in, compact text
// with members in byte order on the way out.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vesk_answer::hosted::json_text {

// Deeper nesting than any reply of the service has; it keeps the recursive writer and comparisons
// off the end of the stack.
inline constexpr std::size_t kMaxDepth = 64;

// The value of `text`, or the reader's message followed by " at line L column C" when the error
// has a position.
std::expected<nlohmann::json, std::string> read(std::string_view text);

// Compact text, members in ascending byte order; text that is not UTF-8 goes out with replacement
// characters rather than not at all.
std::string write(const nlohmann::json& value);

}  // namespace vesk_answer::hosted::json_text
