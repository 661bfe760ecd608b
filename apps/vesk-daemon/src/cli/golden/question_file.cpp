// The golden question file: reading it whole and cutting it into rows of tab-separated fields.
#include "cli/golden/question_file.h"

#include <algorithm>
#include <cassert>

#include <fmt/format.h>

#include "vesk_base/read_file.h"
#include "vesk_base/unicode.h"

namespace vesk_daemon::cli::golden {
namespace {

constexpr std::size_t kQuestionField = 3;
// A frozen list of questions is small; anything past this is not one.
constexpr std::size_t kMaxQuestionFileBytes = 64u << 20;

Error cannot_read(const std::filesystem::path& path, std::string_view reason) {
  return Error(fmt::format("cannot read {}: {}", path.string(), reason));
}

}  // namespace

Result<std::string> read_question_file(const std::filesystem::path& path) {
  auto text = vesk_base::read_regular_file(path, kMaxQuestionFileBytes);
  if (!text) return std::unexpected(cannot_read(path, text.error().text()));
  if (!vesk_base::unicode::is_valid_utf8(*text)) return std::unexpected(cannot_read(path, "not valid UTF-8"));
  return std::move(*text);
}

std::vector<Row> question_rows(std::string_view text) {
  std::vector<Row> rows;
  std::size_t number = 0;
  while (!text.empty()) {
    const std::size_t newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
    ++number;
    line = vesk_base::unicode::trim(line);
    if (line.empty() || line.front() == '#') continue;
    if (std::ranges::count(line, '\t') < static_cast<std::ptrdiff_t>(kQuestionField)) {
      rows.emplace_back(Malformed{number});
      continue;
    }
    std::vector<std::string_view> fields;
    for (std::size_t start = 0; fields.size() <= kQuestionField;) {
      const std::size_t tab = line.find('\t', start);
      fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
      if (tab == std::string_view::npos) break;
      start = tab + 1;
    }
    // The line holds at least as many tabs as the question field's number.
    assert(fields.size() == kQuestionField + 1);
    rows.emplace_back(Question{number, fields[0], fields[1], fields[kQuestionField]});
  }
  return rows;
}

}  // namespace vesk_daemon::cli::golden
