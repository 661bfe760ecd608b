// The bounded JSON reader and the compact writer.

#include "json_text.h"

#include <fmt/format.h>

namespace vesk_answer::hosted::json_text {
namespace {

// The byte offset where nesting first passes kMaxDepth, outside strings; npos when it never does.
std::size_t too_deep_at(std::string_view text) {
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') in_string = true;
    else if (c == '[' || c == '{') {
      if (++depth > kMaxDepth) return i;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return std::string_view::npos;
}

// Line and column (both from 1) of the byte before `offset`, as the reader counts them.
std::string position(std::string_view text, std::size_t offset) {
  std::size_t line = 1;
  std::size_t column = 0;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
  }
  return fmt::format(" at line {} column {}", line, column);
}

// The reader's message without its exception id and its own position prefix.
std::string message_of(const nlohmann::json::exception& e) {
  std::string_view what = e.what();
  if (what.starts_with("[json.exception.")) {
    const auto close = what.find("] ");
    if (close != std::string_view::npos) what.remove_prefix(close + 2);
  }
  if (what.starts_with("parse error at ")) {
    const auto colon = what.find(": ");
    if (colon != std::string_view::npos) what.remove_prefix(colon + 2);
  }
  return std::string(what);
}

}  // namespace

std::expected<nlohmann::json, std::string> read(std::string_view text) {
  if (const std::size_t at = too_deep_at(text); at != std::string_view::npos)
    return std::unexpected(fmt::format("nesting deeper than {} levels", kMaxDepth) + position(text, at + 1));
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    return std::unexpected(message_of(e) + position(text, e.byte));
  } catch (const nlohmann::json::exception& e) {
    // The parser's other failures (a number out of range) carry no position.
    return std::unexpected(message_of(e));
  }
}

std::string write(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace vesk_answer::hosted::json_text
