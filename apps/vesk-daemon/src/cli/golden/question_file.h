// The golden question file: reading it and cutting it into question rows.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vesk_daemon/error.h"

namespace vesk_daemon::cli::golden {

// A row of the file: an id, a shape (a category) and the question.
struct Question {
  std::size_t line = 0;  // counted from 1 over every line of the file
  std::string_view id;
  std::string_view shape;
  std::string_view text;
};

// A row with fewer than four tab-separated fields.
struct Malformed {
  std::size_t line = 0;
};

using Row = std::variant<Question, Malformed>;

// The whole file as UTF-8 text; the error is "cannot read {path}: {reason}".
Result<std::string> read_question_file(const std::filesystem::path& path);

// The rows of the file in order, without blank and comment ("#") lines. The views point into
// `text`.
std::vector<Row> question_rows(std::string_view text);

}  // namespace vesk_daemon::cli::golden
